// The hot loop's edges: the fast loop hands over to the careful one before
// the window end and takes over again after the wrap, so matches are placed
// at and around the end (sources behind the window start included); the
// bit accumulator's refill near the input end, decoded from memory in chunks
// that put the end of the read data at every alignment; quick-table misses
// (codes longer than 10 bits) between literals; literals decoded six at a
// time where most literal codes have one length.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>

#include "lz_test_support.h"
#include "lzenc/lz_encoder.h"

using lzenc::EncoderOptions;
using lzenc::LzEncoder;
using lzenc::Token;

namespace {

void ExpectDecodes(const std::vector<uint8_t> &stream, const std::vector<uint8_t> &expect, uint32_t chunk,
                   const char *what, int64_t at) {
  DecodeHarness h;
  std::vector<uint8_t> out = h.Decode(stream, (int64_t)expect.size(), false, chunk);
  ASSERT_EQ(expect.size(), out.size()) << what << " " << at << " chunk " << chunk;
  if (out != expect) {
    size_t i = std::mismatch(out.begin(), out.end(), expect.begin()).first - out.begin();
    FAIL() << what << " " << at << " chunk " << chunk << ": first difference at byte " << i;
  }
}

// Tokens that bring the output to `target` bytes: random literals, then
// 258-byte matches from a distance of 997 (a period no copy width divides).
void FillTo(std::vector<Token> &tokens, uint64_t &size, uint64_t target, std::mt19937 &rng) {
  while (size < target && size < 1000) tokens.push_back(Token::Lit((uint8_t)rng())), size++;
  while (target - size >= 258 + 3) tokens.push_back(Token::Match(258, 997, Token::kLengthCode)), size += 258;
  if (target - size >= 3) tokens.push_back(Token::Match((uint32_t)(target - size), 997, Token::kLengthCode));
  else while (size < target) tokens.push_back(Token::Lit((uint8_t)rng())), size++;
  size = target;
}

TEST(HotLoop, MatchesAroundTheWindowEnd) {
  struct Copy {
    uint32_t distance, length;
  };
  // Distance 1 (a run), short periods, the 8 and 16-byte chunk widths, a
  // far distance; each at match starts from 300 bytes before the end to 200
  // after it, where the careful loop takes over and hands back.
  const Copy copies[] = {{1, 258}, {5, 40}, {3, 11}, {16, 17}, {9, 30}, {300, 258}, {70000, 100}};
  const int32_t starts[] = {-300, -289, -288, -287, -286, -262, -260, -40, -17, -8, -1, 0, 1, 3, 200};
  int n = 0;
  for (int32_t start : starts) {
    const Copy &c = copies[n++ % (sizeof(copies) / sizeof(copies[0]))];
    std::mt19937 rng(start + 1000);
    std::vector<Token> tokens;
    uint64_t size = 0;
    // Fresh literals just before the match, so that short periods copy new bytes.
    FillTo(tokens, size, kWindowSize + start - 40, rng);
    for (int i = 0; i < 40; i++) tokens.push_back(Token::Lit((uint8_t)rng()));
    tokens.push_back(Token::Match(c.length, c.distance));
    // Matches and literals go on across the rest of the end zone.
    for (int i = 0; i < 60; i++) {
      tokens.push_back(Token::Lit((uint8_t)rng()));
      tokens.push_back(Token::Match(3 + rng() % 40, 1 + rng() % 2000));
    }
    LzEncoder enc;
    std::vector<uint8_t> expect;
    std::vector<uint8_t> stream = enc.EncodeTokens(tokens, false, EncoderOptions(), &expect);
    ASSERT_FALSE(stream.empty());
    ExpectDecodes(stream, expect, 0, "match start relative to the window end", start);
    if (HasFatalFailure()) return;
  }
}

// Literal-only and matching data of every small size, and a longer stream,
// decoded with the read data ending at each alignment: the accumulator's
// 8-byte loads run up to the last input bytes and the loop falls back to one
// iteration per call when less input than the margin is left.
TEST(HotLoop, RefillNearTheInputEnd) {
  std::mt19937 rng(77);
  EncoderOptions literalsOnly;
  literalsOnly.findMatches = false;
  for (uint32_t size = 1; size <= 72; size++) {
    std::vector<uint8_t> data(size);
    for (uint8_t &b : data) b = (uint8_t)(rng() % (size < 40 ? 256 : 7));
    for (bool matches : {false, true}) {
      LzEncoder enc;
      std::vector<uint8_t> stream = enc.EncodeEntry(data, false, matches ? EncoderOptions() : literalsOnly);
      for (uint32_t chunk : {0u, 1u, 3u, 8u, 29u, 31u}) {
        ExpectDecodes(stream, data, chunk, "size", size);
        if (HasFatalFailure()) return;
      }
    }
  }
  std::vector<uint8_t> data;
  while (data.size() < 300000) {
    if (data.size() > 100 && rng() % 3 == 0) {
      size_t len = 3 + rng() % 60, from = data.size() - 1 - rng() % 90;
      for (size_t i = 0; i < len; i++) data.push_back(data[from + i % (data.size() - from)]);
    } else {
      data.push_back((uint8_t)(rng() % 40));
    }
  }
  LzEncoder enc;
  std::vector<uint8_t> stream = enc.EncodeEntry(data, false);
  for (uint32_t chunk : {0u, 29u, 30u, 31u, 4093u, 16385u}) {
    ExpectDecodes(stream, data, chunk, "long stream, bytes", (int64_t)data.size());
    if (HasFatalFailure()) return;
  }
}

// Skewed literals give main-table codes of up to 15 bits: the quick table's
// long-code entries send those to the slow decode between fast literals.
TEST(HotLoop, LongCodesBetweenQuickLiterals) {
  std::vector<uint8_t> data;
  for (uint32_t b = 0; b < 256; b++)
    for (uint32_t k = std::max(1u, 20000u >> (b / 8)); k > 0; k--) data.push_back((uint8_t)b);
  std::shuffle(data.begin(), data.end(), std::mt19937(3));
  EncoderOptions literalsOnly;
  literalsOnly.findMatches = false;
  LzEncoder enc;
  std::vector<uint8_t> stream = enc.EncodeEntry(data, false, literalsOnly);
  // About 5 bits a byte on average, while a byte seen once in 320,000 needs
  // more than 10 bits.
  ASSERT_LT(stream.size(), data.size() * 3 / 4);
  for (uint32_t chunk : {0u, 7u}) ExpectDecodes(stream, data, chunk, "skewed literals", (int64_t)data.size());
}

// Literal pairs (mostly-literal streams of similar code lengths): uniform
// bytes give 8-bit codes, which the loop takes six at a time; mixed lengths
// take pairs and a third literal; matches between literals end runs and
// pairs. Decoded with the read data ending at
// several alignments, and across the window end, where the careful loop
// (one symbol at a time) takes over and hands back.
TEST(HotLoop, LiteralPairs) {
  std::mt19937 rng(31);
  EncoderOptions literalsOnly;
  literalsOnly.findMatches = false;
  struct Case {
    const char *what;
    uint32_t size;
    bool matches;
    uint32_t kind;  // 0 uniform, 1 lengths 7..9, 2 mostly uniform with runs
  } cases[] = {{"uniform bytes", 300000, false, 0},
               {"lengths 7 to 9", 300000, false, 1},
               {"uniform bytes with matches", 300000, true, 2},
               {"across the window end", kWindowSize + 200000, false, 0}};
  for (const Case &c : cases) {
    std::vector<uint8_t> data(c.size);
    for (size_t i = 0; i < data.size(); i++) {
      uint32_t r = rng();
      if (c.kind == 1) data[i] = (uint8_t)(r % 4 == 0 ? r >> 8 : (r >> 8) % 64);  // 64 bytes of 7 bits
      else if (c.kind == 2 && r % 97 == 0 && i > 10) data[i] = data[i - 7];
      else data[i] = (uint8_t)(r >> 8);
    }
    if (c.kind == 2) {  // some longer repeats for real matches
      for (size_t i = 1000; i + 40 < data.size(); i += 1500) memcpy(&data[i], &data[i - 900], 40);
    }
    LzEncoder enc;
    std::vector<uint8_t> stream = enc.EncodeEntry(data, false, c.matches ? EncoderOptions() : literalsOnly);
    ASSERT_FALSE(stream.empty());
    bool big = c.size > kWindowSize;
    for (uint32_t chunk : big ? std::vector<uint32_t>{0u} : std::vector<uint32_t>{0u, 29u, 31u, 4093u}) {
      ExpectDecodes(stream, data, chunk, c.what, c.size);
      if (HasFatalFailure()) return;
    }
    // The last block's tables took the intended path (the last block of
    // the long stream is too short to show it).
    if (big) continue;
    DecodeHarness h;
    h.Decode(stream, (int64_t)data.size(), false);
    EXPECT_EQ(1u, h.dec->mainPairs.used) << c.what;
    EXPECT_EQ(c.kind != 1 ? 1u : 0u, h.dec->mainPairs.eightBitRuns) << c.what;
    if (c.kind != 1) EXPECT_EQ(16u, h.dec->mainPairs.speculateShift) << c.what;
  }
}

// Streams cut short (anywhere in their last 2,000 bytes, read in one piece or
// in pieces of 7) decode to the same bytes on the literal paths that take
// several literals at a time as on the plain one: every path keeps the
// plain loop's iterations and tests, so it stops at the same symbol.
TEST(HotLoop, CutStreamsStopAlikeOnEveryLiteralPath) {
  std::mt19937 rng(5);
  for (int kind = 0; kind < 3; kind++) {  // 8-bit literals, lengths 6 to 10, literals and matches
    std::vector<uint8_t> data(60000);
    for (size_t i = 0; i < data.size(); i++) {
      uint32_t r = rng();
      if (kind == 1) data[i] = (uint8_t)(r % 4 == 0 ? r >> 8 : (r >> 8) % 64);
      else if (kind == 2 && r % 50 == 0 && i > 8) data[i] = data[i - 5];
      else data[i] = (uint8_t)(r >> 8);
    }
    EncoderOptions options;
    options.findMatches = kind == 2;
    LzEncoder enc;
    std::vector<uint8_t> stream = enc.EncodeEntry(data, false, options);
    for (size_t cut = stream.size() - 2000; cut < stream.size(); cut += 13) {
      std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
      for (uint32_t chunk : {0u, 7u}) {
        DecodeHarness fast, plain;
        plain.dec->singleLiterals = 1;
        std::vector<uint8_t> a = fast.Decode(part, (int64_t)data.size(), false, chunk);
        std::vector<uint8_t> b = plain.Decode(part, (int64_t)data.size(), false, chunk);
        ASSERT_EQ(b.size(), a.size()) << "kind " << kind << " cut " << cut << " chunk " << chunk;
        ASSERT_TRUE(a == b) << "kind " << kind << " cut " << cut << " chunk " << chunk;
      }
    }
  }
}

// A stream cut anywhere in its last bytes stops without a crash or a hang,
// and never writes more than the expected size.
TEST(HotLoop, StreamCutNearItsEnd) {
  std::mt19937 rng(9);
  std::vector<uint8_t> data(5000);
  for (uint8_t &b : data) b = (uint8_t)(rng() % 20);
  LzEncoder enc;
  std::vector<uint8_t> stream = enc.EncodeEntry(data, false);
  for (size_t cut = stream.size() > 80 ? stream.size() - 80 : 0; cut < stream.size(); cut++) {
    std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
    for (uint32_t chunk : {0u, 1u}) {
      DecodeHarness h;
      std::vector<uint8_t> out = h.Decode(part, (int64_t)data.size(), false, chunk);
      ASSERT_LE(out.size(), data.size()) << "cut at " << cut;
    }
  }
}

// Literals whose codes mostly share one length (bytes of already-compressed
// data: 8 bits; 128 or 64 distinct bytes: 7 or 6) go six at a time. The
// groups meet other literals, matches, table changes and the input end at
// every alignment.
TEST(HotLoop, LiteralGroups) {
  std::mt19937 rng(2024);
  struct Case {
    uint32_t alphabet, guess;
  };
  for (Case c : {Case{256, 8}, Case{128, 7}, Case{64, 6}}) {
    std::vector<uint8_t> data;
    while (data.size() < 150000) {
      if (data.size() > 5000 && rng() % 64 == 0) {  // a repeated stretch now and then
        size_t len = 3 + rng() % 300, from = rng() % (data.size() - len);
        std::vector<uint8_t> piece(data.begin() + from, data.begin() + from + len);
        data.insert(data.end(), piece.begin(), piece.end());
      } else {
        data.push_back((uint8_t)(rng() % c.alphabet));
      }
    }
    data.resize(150000);  // literals only: five whole blocks, the last one as guessed as the rest
    EncoderOptions options;
    options.blockTokens = 30000;  // new tables in the middle of runs
    // Random 6-bit bytes hold short matches everywhere; their symbols would
    // take the code space the guess needs.
    options.findMatches = c.alphabet > 64;
    LzEncoder enc;
    std::vector<uint8_t> stream = enc.EncodeEntry(data, false, options);
    for (uint32_t chunk : {0u, 1u, 7u, 29u, 30u, 31u, 4093u}) {
      ExpectDecodes(stream, data, chunk, "alphabet", c.alphabet);
      if (HasFatalFailure()) return;
    }
    DecodeHarness h;
    h.Decode(stream, (int64_t)data.size(), false);
    EXPECT_EQ(c.guess, h.dec->mainTable.specLength) << "alphabet " << c.alphabet;
  }
}

// Groups of literals run up to the window end, where the careful loop takes
// the literals across it, and on after the wrap.
TEST(HotLoop, LiteralGroupsAcrossTheWindowEnd) {
  std::mt19937 rng(31);
  EncoderOptions literalsOnly;
  literalsOnly.findMatches = false;
  for (uint32_t extra : {1u, 3000u}) {
    std::vector<uint8_t> data(kWindowSize + extra);
    for (uint8_t &b : data) b = (uint8_t)rng();
    LzEncoder enc;
    std::vector<uint8_t> stream = enc.EncodeEntry(data, false, literalsOnly);
    ExpectDecodes(stream, data, 0, "literals past the window end", extra);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
