// The hot loop's edges: the fast loop hands over to the careful one before
// the window end and takes over again after the wrap, so matches are placed
// at and around the end (sources behind the window start included); the
// bit accumulator's refill near the input end, decoded from memory in chunks
// that put the end of the read data at every alignment; quick-table misses
// (codes longer than 10 bits) between literals; literals decoded six at a
// time where most literal codes have one length.
#include <gtest/gtest.h>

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
