// Round trips through the test encoder: every feature it can force, decoded
// from the whole buffer and in chunks of 1, 2 and 7 bytes; a window wrap past
// 4 MB; solid runs with skipped entries; damaged streams.
#include <gtest/gtest.h>

#include <random>

#include "lz_test_support.h"
#include "lzenc/lz_encoder.h"

using lzenc::EncoderOptions;
using lzenc::LzEncoder;
using lzenc::Token;

namespace {

// Text-like, binary-like and incompressible pieces, with repeats near and far.
std::vector<uint8_t> MixedData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char *words[] = {"window ", "decoder ", "table ", "length ", "match ",
                                "the ", "of ", "and ", "block\n", "entry "};
  std::vector<uint8_t> d;
  while (d.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 100; i++) {
          const char *w = words[rng() % 10];
          while (*w) d.push_back((uint8_t)*w++);
        }
        break;
      case 1:
        for (int i = 0; i < 300; i++) d.push_back((uint8_t)rng());
        break;
      case 2:
        for (uint32_t i = 0, v = rng(); i < 400; i++) d.push_back((uint8_t)((v += 4) >> (i % 3)));
        break;
      default:
        if (d.size() > 1000) {
          size_t len = 20 + rng() % 700, from = rng() % (d.size() - len);
          for (size_t i = 0; i < len; i++) d.push_back(d[from + i]);
        }
    }
  }
  d.resize(size);
  return d;
}

void ExpectRoundTrip(const std::vector<uint8_t> &data, const std::vector<uint8_t> &stream,
                     const char *what) {
  for (uint32_t chunk : {0u, 1u, 2u, 7u}) {
    DecodeHarness h;
    std::vector<uint8_t> out = h.Decode(stream, (int64_t)data.size(), false, chunk);
    ASSERT_EQ(data.size(), out.size()) << what << " chunk " << chunk;
    ASSERT_TRUE(out == data) << what << " chunk " << chunk;
    EXPECT_EQ(CrcOf(data), h.Crc());
  }
}

struct OptionCase {
  const char *name;
  void (*set)(EncoderOptions &);
  bool (*used)(const lzenc::EncoderStats &);
};

TEST(RoundTrip, ForcedEncoderOptions) {
  const OptionCase cases[] = {
      {"defaults", [](EncoderOptions &) {},
       [](const lzenc::EncoderStats &s) {
         return s.lengthMatches && s.shortMatches && s.repeats && s.recentMatches[0] && s.recentMatches[1] &&
                s.recentMatches[2] && s.recentMatches[3] && s.lowCoded && s.keptLengthStarts;
       }},
      {"literal-only", [](EncoderOptions &o) { o.findMatches = false; },
       [](const lzenc::EncoderStats &s) { return s.literals && !s.lengthMatches && s.preCodeRuns[1]; }},
      {"no recent, no repeat, no short",
       [](EncoderOptions &o) { o.useRecent = o.useRepeat = o.useShort = false; },
       [](const lzenc::EncoderStats &s) { return s.lengthMatches && !s.shortMatches && !s.repeats; }},
      {"small blocks, kept lengths", [](EncoderOptions &o) { o.blockTokens = 500; },
       [](const lzenc::EncoderStats &s) {
         return s.blockContinues > 10 && s.preCodeRuns[0] && s.preCodeRuns[1] && s.preCodeRuns[2] &&
                s.preCodeRuns[3] && s.preCodeZeroEscapes;
       }},
      {"small blocks, fresh lengths", [](EncoderOptions &o) { o.blockTokens = 700, o.keepLengths = false; },
       [](const lzenc::EncoderStats &s) { return s.blockContinues > 10 && !s.keptLengthStarts; }},
      {"no run codes", [](EncoderOptions &o) { o.useRunCodes = false; },
       [](const lzenc::EncoderStats &s) { return !s.preCodeRuns[0] && !s.preCodeRuns[3]; }},
      {"chain pre-code", [](EncoderOptions &o) { o.chainPreCode = true, o.useRunCodes = false, o.blockTokens = 3000; },
       [](const lzenc::EncoderStats &s) { return s.preCodeFifteens > 0; }},
      {"end with new tables", [](EncoderOptions &o) { o.end = lzenc::EndMode::kNewTables; },
       [](const lzenc::EncoderStats &s) { return true; }},
      {"no end code", [](EncoderOptions &o) { o.end = lzenc::EndMode::kNone; },
       [](const lzenc::EncoderStats &s) { return true; }},
      {"no lazy, short chains", [](EncoderOptions &o) { o.lazy = false, o.maxChain = 2; },
       [](const lzenc::EncoderStats &s) { return s.lengthMatches > 0; }},
  };
  std::vector<uint8_t> data = MixedData(300000, 7);
  for (const OptionCase &c : cases) {
    EncoderOptions o;
    c.set(o);
    LzEncoder enc;
    std::vector<uint8_t> stream = enc.EncodeEntry(data, false, o);
    EXPECT_TRUE(c.used(enc.Stats())) << c.name;
    ExpectRoundTrip(data, stream, c.name);
  }
}

// Explicit tokens for every length code, every distance code (from 1 to the
// whole window), each recent-distance code and the repeat.
TEST(RoundTrip, EveryLengthAndDistanceClass) {
  std::vector<Token> tokens;
  std::mt19937 rng(3);
  // 4 MB of literals give every distance a source.
  for (uint32_t i = 0; i < 0x400000; i++) tokens.push_back(Token::Lit((uint8_t)(rng() >> 7)));
  const uint32_t lengthBases[28] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20,
                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
  // Every distance class boundary: 1, 2, .., base and base + range - 1.
  std::vector<uint32_t> distances = {1, 2, 3, 4};
  for (uint32_t bits = 1, base = 4; base < 0x400000;) {
    uint32_t count = bits <= 15 ? 2 : bits == 16 ? 14 : 12;
    for (uint32_t i = 0; i < count; i++, base += 1u << bits) {
      distances.push_back(base + 1);
      distances.push_back(base + (1u << bits));
    }
    bits = bits == 16 ? 18 : bits + 1;
  }
  for (uint32_t d : distances) {
    for (uint32_t code = 0; code < 28; code++) {
      uint32_t adj = (d >= 0x2000) + (d >= 0x40000);
      uint32_t len = lengthBases[code] + 3 + adj + (code == 27 ? 31 : 0);
      if (d % 3 == 0 && code % 2 == 1) continue;  // keep the stream smaller
      tokens.push_back(Token::Match(len, d, Token::kLengthCode));
      tokens.push_back(Token::Lit((uint8_t)d));
    }
  }
  // Recent distances 0..3, the repeat, short matches of each class.
  for (uint32_t k = 0; k < 4; k++) {
    for (uint32_t d = 1; d <= 4; d++) tokens.push_back(Token::Match(3, 100 * d + 7, Token::kLengthCode));
    tokens.push_back(Token::Match(257, 100 * (4 - k) + 7, Token::kRecent));
    tokens.push_back(Token::Match(257, 100 * (4 - k) + 7, Token::kRepeatLast));
    tokens.push_back(Token::Match(2, 100 * (4 - k) + 7, Token::kRecent));
  }
  for (uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u})
    tokens.push_back(Token::Match(2, d, Token::kShort));
  EncoderOptions o;
  o.blockTokens = 0;
  LzEncoder enc;
  std::vector<uint8_t> expect;
  std::vector<uint8_t> stream = enc.EncodeTokens(tokens, false, o, &expect);
  ASSERT_FALSE(stream.empty());
  const lzenc::EncoderStats &s = enc.Stats();
  for (int i = 0; i < 60; i++) EXPECT_GT(s.distanceCodesUsed[i], 0u) << "distance code " << i;
  for (int i = 0; i < 28; i++) EXPECT_GT(s.lengthCodesUsed[i], 0u) << "length code " << i;
  for (int i = 0; i < 8; i++) EXPECT_GT(s.shortCodesUsed[i], 0u) << "short code " << i;
  for (int i = 0; i < 4; i++) EXPECT_GT(s.recentMatches[i], 0u) << "recent " << i;
  EXPECT_GT(s.repeats, 0u);
  EXPECT_GT(s.farLengthAdjust[2], 0u);
  DecodeHarness h;
  std::vector<uint8_t> out = h.Decode(stream, (int64_t)expect.size(), false);
  ASSERT_EQ(expect.size(), out.size());
  EXPECT_TRUE(out == expect);
}

// Long distances whose low parts repeat: symbol 16 of the low-distance table.
TEST(RoundTrip, LowDistanceRepeats) {
  std::vector<Token> tokens;
  for (uint32_t i = 0; i < 70000; i++) tokens.push_back(Token::Lit((uint8_t)(i * 31 + (i >> 9))));
  for (uint32_t i = 0; i < 200; i++) {
    uint32_t d = 1000 + 16 * (i % 37) + (i < 100 ? 5 : i % 16);
    tokens.push_back(Token::Match(5, d, Token::kLengthCode));
  }
  LzEncoder enc;
  std::vector<uint8_t> expect;
  std::vector<uint8_t> stream = enc.EncodeTokens(tokens, false, EncoderOptions(), &expect);
  EXPECT_GT(enc.Stats().lowRepeatCodes, 0u);
  EXPECT_GT(enc.Stats().lowImplicit, 0u);
  ExpectRoundTrip(expect, stream, "low repeats");
}

// A match that starts 10 bytes before the window end with length 260 puts its
// last 250 bytes at positions 0..249; later data keeps wrapping.
TEST(RoundTrip, WindowWrapPast4MB) {
  std::vector<Token> tokens;
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < 0x400000 - 10; i++) tokens.push_back(Token::Lit((uint8_t)rng()));
  tokens.push_back(Token::Match(260, 0x300000, Token::kLengthCode));
  for (uint32_t i = 0; i < 3000; i++) tokens.push_back(Token::Match(200 + i % 50, 0x3FF000 + i, Token::kLengthCode));
  tokens.push_back(Token::Match(100, 0x400000, Token::kLengthCode));  // the whole window back
  LzEncoder enc;
  std::vector<uint8_t> expect;
  std::vector<uint8_t> stream = enc.EncodeTokens(tokens, false, EncoderOptions(), &expect);
  ASSERT_FALSE(stream.empty());
  ASSERT_GT(expect.size(), 0x400000u + 500000u);
  DecodeHarness h;
  std::vector<uint8_t> out = h.Decode(stream, (int64_t)expect.size(), false, 7);
  ASSERT_EQ(expect.size(), out.size());
  EXPECT_TRUE(out == expect);
  // And a long encoded stream: 9 MB of mixed data, past two window wraps.
  std::vector<uint8_t> data = MixedData(9u << 20, 11);
  LzEncoder enc2;
  ExpectRoundTrip(data, enc2.EncodeEntry(data, false), "9 MB");
}

// A solid run of entries, some decoded in test mode as skipped entries are,
// with every way to end an entry between them.
TEST(RoundTrip, SolidRunWithSkippedEntries) {
  const lzenc::EndMode ends[] = {lzenc::EndMode::kKeepTables, lzenc::EndMode::kNewTables,
                                 lzenc::EndMode::kKeepTables, lzenc::EndMode::kKeepTables,
                                 lzenc::EndMode::kNewTables, lzenc::EndMode::kKeepTables};
  std::vector<std::vector<uint8_t>> data, streams;
  LzEncoder enc;
  uint64_t inherited = 0;
  for (int i = 0; i < 6; i++) {
    // Later entries repeat pieces of earlier ones, so matches cross entries.
    std::vector<uint8_t> d = MixedData(40000 + 30000 * i, 100 + i % 3);
    if (i == 3) d.assign(0, 0);  // an empty entry in the middle
    data.push_back(d);
    EncoderOptions o;
    o.end = ends[i];
    o.blockTokens = 4000;
    streams.push_back(enc.EncodeEntry(d, i > 0, o));
    inherited += enc.Stats().inheritedTableStarts;
  }
  EXPECT_GT(inherited, 0u);
  for (uint32_t chunk : {0u, 7u}) {
    DecodeHarness h;
    for (int i = 0; i < 6; i++) {
      bool skipped = i == 1 || i == 4;
      std::vector<uint8_t> out = h.Decode(streams[i], (int64_t)data[i].size(), i > 0, chunk, 29, skipped);
      EXPECT_EQ(CrcOf(data[i]), h.Crc()) << "entry " << i;
      if (!skipped) EXPECT_TRUE(out == data[i]) << "entry " << i;
      else EXPECT_TRUE(out.empty());
    }
  }
}

// Damaged streams: flipped bits, cut streams, random bytes. The decoder must
// stop without reading or writing outside its buffers (checked natively by
// the fuzzer), never write more than the expected size, and the CRC must
// tell the damage in nearly every case.
TEST(RoundTrip, DamagedStreamsStopCleanly) {
  std::vector<uint8_t> data = MixedData(200000, 21);
  EncoderOptions o;
  o.blockTokens = 3000;
  LzEncoder enc;
  std::vector<uint8_t> stream = enc.EncodeEntry(data, false, o);
  std::mt19937 rng(99);
  int detected = 0, cases = 0;
  DecodeHarness h;
  for (int round = 0; round < 150; round++) {
    std::vector<uint8_t> bad = stream;
    switch (round % 3) {
      case 0:
        for (int i = 0; i < 1 + round % 5; i++) bad[rng() % bad.size()] ^= (uint8_t)(1u << (rng() % 8));
        break;
      case 1:
        bad.resize(rng() % bad.size());
        break;
      default:
        for (size_t i = rng() % bad.size(), n = 0; i < bad.size() && n < 64; i++, n++) bad[i] = (uint8_t)rng();
    }
    std::vector<uint8_t> out = h.Decode(bad, (int64_t)data.size(), round % 2 == 1, round % 4 == 0 ? 2 : 0);
    ASSERT_LE(out.size(), data.size());
    cases++;
    if (out != data) detected++;
  }
  EXPECT_GT(detected, cases * 9 / 10);
  // The same decoder still decodes a good stream afterwards.
  EXPECT_TRUE(h.Decode(stream, (int64_t)data.size(), false) == data);
  // Pure noise, including the solid path with whatever tables were left.
  for (int round = 0; round < 40; round++) {
    std::vector<uint8_t> noise(1 + rng() % 5000);
    for (auto &b : noise) b = (uint8_t)rng();
    std::vector<uint8_t> out = h.Decode(noise, 100000, round % 2 == 1);
    ASSERT_LE(out.size(), 100000u);
  }
}

// A read failure: the first refill fails (nothing written), a later one
// stops with what was decoded so far flushed.
TEST(RoundTrip, ReadFailures) {
  std::vector<uint8_t> data = MixedData(500000, 31);
  LzEncoder enc;
  std::vector<uint8_t> stream = enc.EncodeEntry(data, false);
  DecodeHarness h;
  BindMemoryPackedInput(h.io, stream.data(), stream.size(), 0);
  memoryPackedSource.failAfterReads = 0;
  h.dec->expectedSize = (int64_t)data.size();
  h.dec->Decompress(29, false);
  EXPECT_EQ(0u, memoryPackedSink.size());
  BindMemoryPackedInput(h.io, stream.data(), stream.size(), 0);
  memoryPackedSource.failAfterReads = 3;
  h.dec->Decompress(29, false);
  EXPECT_GT(memoryPackedSink.size(), 0u);
  EXPECT_LT(memoryPackedSink.size(), data.size());
  EXPECT_TRUE(std::equal(memoryPackedSink.begin(), memoryPackedSink.end(), data.begin()));
  // Packed data that continues in the next volume: -1 when it runs out.
  BindMemoryPackedInput(h.io, stream.data(), stream.size(), 0);
  h.io.continuesInNextVolume = 1;
  h.dec->Decompress(29, false);
  EXPECT_EQ(1, h.io.nextVolumeNeeded);
  EXPECT_NE(CrcOf(data), h.Crc());
}

}  // namespace
