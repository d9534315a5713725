// Worked examples of the stream format, hand-built bit by bit over flat
// tables (lz_test_support.h): match kinds and their length rules, recent
// distances, the low-distance repeat, block and entry ends, table-run edge
// cases, the expected-size clamp, and blocks this decoder refuses.
#include <gtest/gtest.h>

#include "lz_test_support.h"

namespace {

// Reference expansion: literals (distance 0) and byte-by-byte matches.
struct Expect {
  std::vector<uint8_t> out;
  void Lit(uint8_t b) { out.push_back(b); }
  void Match(uint32_t len, uint32_t dist) {
    for (uint32_t i = 0; i < len; i++) out.push_back(dist <= out.size() ? out[out.size() - dist] : 0);
  }
};

struct DistanceCode {
  uint32_t code, base, bits;
};
DistanceCode CodeFor(uint32_t distance) {
  const uint32_t counts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  uint32_t code = 0, base = 0;
  DistanceCode found = {0, 0, 0};
  for (uint32_t k = 0; k < 19; k++)
    for (uint32_t i = 0; i < counts[k]; i++, code++, base += 1u << k)
      if (base <= distance - 1) found = {code, base, k};
  return found;
}

// A length-code match (symbol 271 + code, no length bits for codes 0..7)
// with a distance below 4 extra bits or exactly at a class base.
void PutNearMatch(FlatStream &s, uint32_t lengthCode, uint32_t distance) {
  DistanceCode c = CodeFor(distance);
  s.Sym(271 + lengthCode);
  s.Dist(c.code);
  uint32_t extra = distance - 1 - c.base;
  if (c.code < 10) {
    s.Bits(extra, c.bits);
  } else {
    if (c.bits > 4) s.Bits(extra >> 4, c.bits - 4);
    s.Low(extra & 15);
  }
}

TEST(DecoderExamples, RepeatBeforeAnyMatchWritesNothing) {
  FlatStream s;
  s.BlockStart();
  s.Sym(258);
  s.Lit('a');
  s.EndEntry();
  DecodeHarness h;
  EXPECT_EQ(std::vector<uint8_t>({'a'}), h.Decode(s.Take(), 1, false));
}

TEST(DecoderExamples, ShortMatchesAndRecentDistanceOrder) {
  FlatStream s;
  Expect e;
  s.BlockStart();
  for (int i = 0; i < 16; i++) {
    s.Lit((uint8_t)('a' + i));
    e.Lit((uint8_t)('a' + i));
  }
  // Short matches at distances 1, 2, 3, 4 (code 0: base 0, 2 bits).
  for (uint32_t d = 1; d <= 4; d++) {
    s.Sym(263);
    s.Bits(d - 1, 2);
    e.Match(2, d);
  }
  // Recent now 4, 3, 2, 1. k = 3 takes 1 to the front (length 2: code 0).
  s.Sym(262);
  s.RepLen(0);
  e.Match(2, 1);
  // k = 0 keeps the order: distance 1 again, length code 9 (10 + 1 bit) + 2.
  s.Sym(259);
  s.RepLen(9);
  s.Bits(1, 1);
  e.Match(13, 1);
  // Order is 1, 4, 3, 2: k = 3 is distance 2; then 258 repeats (3, 2).
  s.Sym(262);
  s.RepLen(1);
  e.Match(3, 2);
  s.Sym(258);
  e.Match(3, 2);
  // k = 1 is now 1 (order 2, 1, 4, 3).
  s.Sym(260);
  s.RepLen(2);
  e.Match(4, 1);
  s.EndEntry();
  DecodeHarness h;
  EXPECT_EQ(e.out, h.Decode(s.Take(), (int64_t)e.out.size(), false));
}

TEST(DecoderExamples, FarDistancesLengthenMatches) {
  struct Case {
    uint32_t distance, extra;
  } cases[] = {{8191, 0}, {8192, 1}, {262143, 1}, {262144, 2}};
  for (const Case &c : cases) {
    FlatStream s;
    Expect e;
    s.BlockStart();
    for (uint32_t i = 0; i < c.distance; i++) {
      uint8_t b = (uint8_t)(i * 7 + (i >> 8));
      s.Lit(b);
      e.Lit(b);
    }
    PutNearMatch(s, 0, c.distance);  // length code 0: 3
    e.Match(3 + c.extra, c.distance);
    s.Lit('z');
    e.Lit('z');
    s.EndEntry();
    DecodeHarness h;
    EXPECT_EQ(e.out, h.Decode(s.Take(), (int64_t)e.out.size(), false)) << c.distance;
  }
}

TEST(DecoderExamples, LowDistanceRepeatAndBlockStartCancelsIt) {
  FlatStream s;
  Expect e;
  s.BlockStart();
  for (int i = 0; i < 64; i++) {
    s.Lit((uint8_t)(i * 13));
    e.Lit((uint8_t)(i * 13));
  }
  // Code 10 (base 32, 4 bits: all low): low 5 -> distance 38.
  s.Sym(271);
  s.Dist(10);
  s.Low(5);
  e.Match(3, 38);
  // Code 11 (base 48) with low symbol 16: this and 15 more reuse 5.
  s.Sym(271);
  s.Dist(11);
  s.Low(16);
  e.Match(3, 54);
  for (int i = 0; i < 15; i++) {
    s.Sym(272);  // length 4
    s.Dist(10);  // no low code
    e.Match(4, 38);
  }
  // The 17th reads a code again.
  s.Sym(271);
  s.Dist(10);
  s.Low(1);
  e.Match(3, 34);
  // 16 once more, then a new block start cancels the remaining repeats.
  s.Sym(271);
  s.Dist(10);
  s.Low(16);
  e.Match(3, 34);
  s.Sym(256);
  s.Bits(1, 1);
  uint8_t flat[kTableLengths];
  for (uint32_t i = 0; i < kTableLengths; i++) flat[i] = i < 299 ? 9 : i < 359 ? 6 : 5;
  s.BlockStart(true, flat);
  s.Sym(271);
  s.Dist(10);
  s.Low(2);
  e.Match(3, 35);
  s.EndEntry();
  DecodeHarness h;
  EXPECT_EQ(e.out, h.Decode(s.Take(), (int64_t)e.out.size(), false));
}

TEST(DecoderExamples, BlockAndEntryEnds) {
  uint8_t flat[kTableLengths];
  for (uint32_t i = 0; i < kTableLengths; i++) flat[i] = i < 299 ? 9 : i < 359 ? 6 : 5;
  DecodeHarness h;
  // 256, 1: a new block inside the entry (kept lengths: all deltas 0).
  FlatStream a;
  a.BlockStart();
  a.Lit('a');
  a.Sym(256);
  a.Bits(1, 1);
  a.BlockStart(true, flat);
  a.Lit('b');
  a.EndEntry(false);  // 256, 0, 0: the next solid entry goes on
  EXPECT_EQ(std::vector<uint8_t>({'a', 'b'}), h.Decode(a.Take(), 2, false));
  FlatStream b;
  b.Lit('c');
  b.Sym(263);  // short, distance 1 + 2 bits
  b.Bits(1, 2);  // distance 2: "bc"
  b.EndEntry(true);  // 256, 0, 1: the next solid entry starts with tables
  EXPECT_EQ(std::vector<uint8_t>({'c', 'b', 'c'}), h.Decode(b.Take(), 3, true));
  FlatStream c;
  c.BlockStart(true, flat);
  c.Sym(263);
  c.Bits(3, 2);  // distance 4 reaches back into the earlier entries
  c.EndEntry();
  // The window holds "abcbc"; distance 4 from position 5 copies "bc".
  EXPECT_EQ(std::vector<uint8_t>({'b', 'c'}), h.Decode(c.Take(), 2, true));
}

// Pre-code lengths: 18 of them 5 bits, then 15,15 (17 zeros) that stops at
// symbol 20. The code lengths use repeats (16, 17) for the flat tables.
TEST(DecoderExamples, TableRunsStopAtTheirEnds) {
  for (int variant = 0; variant < 2; variant++) {
    FlatStream s;
    s.bw.PutBit(0);
    s.bw.PutBit(0);
    if (variant == 0) {
      for (int i = 0; i < 18; i++) s.bw.Put(5, 4);
      s.bw.Put(15, 4);
      s.bw.Put(15, 4);  // 17 zero lengths, cut at symbol 20
    } else {
      s.bw.Put(15, 4);
      s.bw.Put(0, 4);  // symbol 0: length 15
      for (int i = 1; i < 20; i++) s.bw.Put(5, 4);
    }
    // Canonical codes. Variant 0: symbols 0..17, 5 bits, code = symbol.
    // Variant 1: symbols 1..19 take 5-bit codes 0..18 (shifted by one),
    // symbol 0 the 15-bit code after them.
    auto pre = [&](uint32_t sym) {
      if (variant == 0) s.bw.Put(sym, 5);
      else if (sym == 0) s.bw.Put(19u << 10, 15);
      else s.bw.Put(sym - 1, 5);
    };
    pre(9);  // main[0] = 9
    pre(17);
    s.bw.Put(127, 7);  // 138 more
    pre(17);
    s.bw.Put(127, 7);
    pre(17);
    s.bw.Put(11, 7);  // 22: main done (299)
    pre(6);
    pre(17);
    s.bw.Put(48, 7);  // distances: 60
    pre(5);
    pre(16);
    s.bw.Put(7, 3);  // 10
    pre(16);
    s.bw.Put(3, 3);  // 6: low done (17)
    pre(5);
    pre(17);
    s.bw.Put(11, 7);  // 22 -> 23 repeat lengths of 5
    if (variant == 0) {
      for (int i = 0; i < 5; i++) pre(0);
    } else {
      pre(19);
      s.bw.Put(127, 7);  // 138 zeros, cut at 404
    }
    s.Lit('o');
    s.Lit('k');
    s.EndEntry();
    DecodeHarness h;
    EXPECT_EQ(std::vector<uint8_t>({'o', 'k'}), h.Decode(s.Take(), 2, false)) << variant;
  }
}

TEST(DecoderExamples, ExpectedSizeClampsOutput) {
  FlatStream s;
  s.BlockStart();
  for (int i = 0; i < 1000; i++) s.Lit((uint8_t)i);
  s.EndEntry();
  std::vector<uint8_t> stream = s.Take();
  DecodeHarness h;
  std::vector<uint8_t> out = h.Decode(stream, 500, false);
  ASSERT_EQ(500u, out.size());
  for (int i = 0; i < 500; i++) EXPECT_EQ((uint8_t)i, out[i]);
  EXPECT_EQ(0u, h.Decode(stream, 1000, false, 0, 20).size());  // version 20
  EXPECT_EQ(1000u, h.Decode(stream, 1000, false, 0, 36).size());
}

TEST(DecoderExamples, RefusedBlocksStopCleanly) {
  DecodeHarness h;
  // A PPM block start (first bit 1) that asks for no new model while none
  // exists: refused, nothing is written.
  std::vector<uint8_t> ppm = {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  EXPECT_EQ(0u, h.Decode(ppm, 100, false).size());
  // A following solid entry with no tables to inherit also stops at once.
  EXPECT_EQ(0u, h.Decode(ppm, 100, true).size());
  // A filter record (257) after two literals that defines slot 0 with an
  // empty code: refused, and what came before is written.
  FlatStream s;
  s.BlockStart();
  s.Lit('x');
  s.Lit('y');
  s.Sym(257);
  s.Bits(0x80, 8);
  s.Bits(0, 8);
  for (int i = 0; i < 10; i++) s.Lit('z');
  s.EndEntry();
  EXPECT_EQ(std::vector<uint8_t>({'x', 'y'}), h.Decode(s.Take(), 12, false));
}

}  // namespace
