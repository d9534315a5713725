// Bit input and Huffman tables: looks and skips at byte edges, and the decode
// of degenerate, single-symbol, long and wrapped-length tables.
#include <gtest/gtest.h>
#include <string.h>

#include "lz_test_support.h"

namespace {

struct TableDecoder {
  DecodeHarness h;
  HuffmanTable table;
  void Build(const std::vector<uint8_t> &lengths) {
    Decompressor::BuildHuffmanTable(lengths.data(), table, (uint32_t)lengths.size());
  }
  // Decodes from the given bytes at bit 0.
  uint32_t Decode(const std::vector<uint8_t> &bytes, uint32_t *consumedBits) {
    memset(h.dec->input.buffer, 0, 16);
    memcpy(h.dec->input.buffer, bytes.data(), bytes.size());
    h.dec->input.bytePos = 0;
    h.dec->input.bitPos = 0;
    uint32_t s = h.dec->DecodeSymbol(table);
    *consumedBits = (uint32_t)h.dec->input.bytePos * 8 + h.dec->input.bitPos;
    return s;
  }
};

TEST(BitReader, PeekAndSkip) {
  BitReader r;
  const uint8_t bytes[] = {0xA5, 0x3C, 0xF0, 0x0F};
  memcpy(r.buffer, bytes, sizeof(bytes));
  r.bytePos = 0;
  r.bitPos = 0;
  EXPECT_EQ(0xA53Cu, r.Peek16());
  r.Skip(0);
  EXPECT_EQ(0, r.bytePos);
  EXPECT_EQ(0u, r.bitPos);
  r.Skip(7);
  EXPECT_EQ(0x9E78u, r.Peek16());  // bits 7.. of A5 3C F0
  // Skipping 16 bits at bit position 7 moves two bytes on and keeps 7.
  r.Skip(16);
  EXPECT_EQ(2, r.bytePos);
  EXPECT_EQ(7u, r.bitPos);
  EXPECT_EQ(0u, r.ReadBits(1));  // last bit of F0
  EXPECT_EQ(0x0Fu, r.ReadBits(8));
  r.bitPos = 3;
  r.AlignToByte();
  EXPECT_EQ(5, r.bytePos);
  EXPECT_EQ(0u, r.bitPos);
}

TEST(HuffmanTable, AllZeroLengthsDecodeSymbolZeroIn15Bits) {
  TableDecoder t;
  t.Build(std::vector<uint8_t>(20, 0));
  uint32_t bits;
  EXPECT_EQ(0u, t.Decode({0xFF, 0xFF, 0xFF}, &bits));
  EXPECT_EQ(15u, bits);
  ClearHuffmanTable(t.table);
  EXPECT_EQ(0u, t.Decode({0x12, 0x34, 0x56}, &bits));
  EXPECT_EQ(15u, bits);
}

TEST(HuffmanTable, SingleSymbolOfLengthOne) {
  TableDecoder t;
  std::vector<uint8_t> lengths(20, 0);
  lengths[7] = 1;
  t.Build(lengths);
  uint32_t bits;
  EXPECT_EQ(7u, t.Decode({0x00, 0x00}, &bits));
  EXPECT_EQ(1u, bits);
  // A first bit of 1 lies past the only code and takes 15 bits: the computed
  // position holds no symbol (0), or lies beyond the alphabet (the table's
  // first symbol).
  EXPECT_EQ(0u, t.Decode({0x80, 0x00}, &bits));
  EXPECT_EQ(15u, bits);
  EXPECT_EQ(7u, t.Decode({0xFF, 0xFF}, &bits));
  EXPECT_EQ(15u, bits);
}

TEST(HuffmanTable, CanonicalOrderAndLongCodes) {
  // Symbols 0..3: lengths 2, 1, 3, 3 -> codes 10, 0, 110, 111.
  TableDecoder t;
  t.Build({2, 1, 3, 3});
  struct {
    uint8_t byte;
    uint32_t symbol, bits;
  } cases[] = {{0x00, 1, 1}, {0x80, 0, 2}, {0xC0, 2, 3}, {0xE0, 3, 3}};
  for (auto &c : cases) {
    uint32_t bits;
    EXPECT_EQ(c.symbol, t.Decode({c.byte, 0}, &bits)) << (int)c.byte;
    EXPECT_EQ(c.bits, bits);
  }
  // Lengths 1..14, 15, 15: the two 15-bit codes decode through the limits,
  // and the 16th looked-at bit is ignored.
  std::vector<uint8_t> chain;
  for (int i = 1; i <= 15; i++) chain.push_back((uint8_t)i);
  chain.push_back(15);
  t.Build(chain);
  uint32_t bits;
  EXPECT_EQ(14u, t.Decode({0xFF, 0xFC}, &bits));  // 1111 1111 1111 110
  EXPECT_EQ(15u, bits);
  EXPECT_EQ(14u, t.Decode({0xFF, 0xFD}, &bits));
  EXPECT_EQ(15u, t.Decode({0xFF, 0xFE}, &bits));
  EXPECT_EQ(15u, bits);
  EXPECT_EQ(9u, t.Decode({0xFF, 0x80}, &bits));  // nine 1s then 0: length 10
  EXPECT_EQ(10u, bits);
}

TEST(HuffmanTable, LengthsTakenModulo16AndQuickWidth) {
  TableDecoder t;
  t.Build({0x12, 0x21});  // lengths 2 and 1
  uint32_t bits;
  EXPECT_EQ(1u, t.Decode({0x00}, &bits));
  EXPECT_EQ(0u, t.Decode({0x80}, &bits));
  EXPECT_EQ(2u, bits);
  t.Build(std::vector<uint8_t>(298, 9));
  EXPECT_EQ(10u, t.table.quickBits);
  t.Build(std::vector<uint8_t>(299, 9));
  EXPECT_EQ(10u, t.table.quickBits);
  t.Build(std::vector<uint8_t>(60, 6));
  EXPECT_EQ(7u, t.table.quickBits);
  EXPECT_EQ(0x1Fu, t.Decode({0x7C}, &bits));  // 011111
  EXPECT_EQ(6u, bits);
}

// Every quick entry agrees with the plain canonical decode for random length
// sets, complete or not.
TEST(HuffmanTable, QuickTableMatchesLimitsScan) {
  TableDecoder t;
  uint32_t seed = 12345;
  auto rnd = [&]() { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 60; round++) {
    uint32_t n = round >= 40 ? 60 : round % 2 ? 299 : 28;  // 60: the 10-bit index of a 7-bit table
    std::vector<uint8_t> lengths(n);
    for (auto &l : lengths) l = (uint8_t)(rnd() % 3 == 0 ? 0 : rnd() % 16);
    t.Build(lengths);
    for (uint32_t v = 0; v < 65536; v += 37) {
      uint32_t quickLen = 0;
      uint32_t quick = DecodeHuffman(t.table, v, &quickLen);
      // The reference: the first length whose limit lies above v.
      uint32_t vv = v & 0xFFFE, len = 1;
      while (len < 15 && vv >= t.table.limits[len]) len++;
      uint32_t pos = t.table.firstPos[len] + ((vv - t.table.limits[len - 1]) >> (16 - len));
      uint32_t expect = pos < n ? t.table.symbols[pos] : (len <= t.table.quickBits ? 0 : t.table.symbols[0]);
      ASSERT_EQ(len, quickLen) << round << " " << v;
      ASSERT_EQ(expect, quick) << round << " " << v;
    }
  }
}

// The literal-pair table against a decode of every value: x (the next
// kPairBits bits) starts with a literal of at most 10 bits, and every 16-bit
// value that continues x after that code starts with a literal of one length
// of at most 10 bits; then the entry is the two lengths' sum, else 0.
struct PairCheck {
  TableDecoder t;
  LiteralPairTable pairs;

  // Lengths of the second code by its prefix: second[p][y] for p-bit prefixes.
  std::vector<std::vector<uint32_t>> SecondLengths() {
    std::vector<std::vector<uint32_t>> second(kPairBits + 1);
    for (uint32_t p = 1; p <= kPairBits; p++) {
      second[p].assign(1u << p, 0);
      for (uint32_t y = 0; y < (1u << p); y++) {
        uint32_t common = 0;
        for (uint32_t low = 0; low < (1u << (16 - p)); low++) {
          uint32_t len, symbol = DecodeHuffman(t.table, y << (16 - p) | low, &len);
          if (symbol >= 256 || len > 10 || (common != 0 && len != common)) {
            common = 0;
            break;
          }
          common = len;
        }
        second[p][y] = common;
      }
    }
    return second;
  }

  // Builds both tables; false when the pair table is not used.
  bool Check(const std::vector<uint8_t> &lengths, const char *what) {
    t.Build(lengths);
    memset(&pairs, 0xA5, sizeof(pairs));
    BuildLiteralPairs(t.table, pairs);
    EXPECT_TRUE(pairs.speculateShift == kNoSpeculation || (pairs.speculateShift >= 2 && pairs.speculateShift <= kMaxSpeculation))
        << what;
    if (!pairs.used) {
      EXPECT_EQ(kNoSpeculation, pairs.speculateShift) << what;
      return false;
    }
    std::vector<std::vector<uint32_t>> second = SecondLengths();
    for (uint32_t x = 0; x < (1u << kPairBits); x++) {
      uint32_t len, symbol = DecodeHuffman(t.table, x << (16 - kPairBits), &len);
      uint32_t expect = 0;
      if (symbol < 256 && len <= 10) {
        uint32_t p = kPairBits - len;
        uint32_t l2 = second[p][x & ((1u << p) - 1)];
        if (l2 != 0) expect = len + l2;
      }
      if (pairs.length[x] != expect) {
        ADD_FAILURE() << what << ": entry " << x << " is " << (int)pairs.length[x] << ", expected " << expect;
        return true;
      }
    }
    return true;
  }
};

std::vector<uint8_t> MainLengths(uint8_t literal, uint8_t other) {
  std::vector<uint8_t> lengths(kMainSymbols, other);
  for (uint32_t i = 0; i < 256; i++) lengths[i] = literal;
  return lengths;
}

TEST(LiteralPairTable, LengthSetKinds) {
  PairCheck c;
  // Complete: 256 literals of 8 bits; pairs of 16 bits, loaded ahead.
  EXPECT_TRUE(c.Check(MainLengths(8, 0), "all literals 8 bits"));
  EXPECT_EQ(16u, c.pairs.speculateShift);
  EXPECT_EQ(1u, c.pairs.eightBitRuns);
  // As in compressed data: one literal of 9 bits, the match symbols 11..15.
  std::vector<uint8_t> lengths = MainLengths(8, 0);
  lengths[200] = 9;
  for (uint32_t i = 256; i < kMainSymbols; i++) lengths[i] = (uint8_t)(11 + i % 5);
  EXPECT_TRUE(c.Check(lengths, "8-bit literals, long match symbols"));
  EXPECT_EQ(16u, c.pairs.speculateShift);
  // 7, 8 and 9 bits (complete): pair totals from 14 to 18.
  for (uint32_t i = 0; i < 256; i++) lengths[i] = (uint8_t)(i < 64 ? 7 : i < 128 ? 8 : 9);
  for (uint32_t i = 256; i < kMainSymbols; i++) lengths[i] = 0;
  EXPECT_TRUE(c.Check(lengths, "7, 8 and 9 bits"));
  EXPECT_EQ(0u, c.pairs.eightBitRuns);
  // Incomplete: 240 literals of 8 bits and nothing else.
  lengths = MainLengths(8, 0);
  for (uint32_t i = 240; i < 256; i++) lengths[i] = 0;
  EXPECT_TRUE(c.Check(lengths, "incomplete"));
  // Over-subscribed: all 299 symbols 8 bits; the quick table holds literals only.
  EXPECT_TRUE(c.Check(MainLengths(8, 8), "over-subscribed"));
  // Match symbols among the literals of the same length, and codes longer
  // than the quick table after them.
  lengths = MainLengths(8, 0);
  for (uint32_t i = 240; i < 256; i++) lengths[i] = 12;
  for (uint32_t i = 256; i < 272; i++) lengths[i] = 8;
  EXPECT_TRUE(c.Check(lengths, "match symbols of literal length"));
  // First codes of 1 and 2 bits: the second code's prefix exceeds 10 bits.
  for (uint8_t first : {1, 2}) {
    lengths = MainLengths(first == 1 ? 9 : 10, 0);
    lengths['a'] = first;
    if (first == 2) lengths['b'] = lengths['c'] = 2;
    EXPECT_TRUE(c.Check(lengths, first == 1 ? "1-bit literal" : "2-bit literals"));
  }
  // Few literals: no pair table (the loop decodes one symbol at a time).
  lengths.assign(kMainSymbols, 0);
  lengths[7] = 1;
  EXPECT_FALSE(c.Check(lengths, "single code"));
  EXPECT_FALSE(c.Check(MainLengths(9, 9), "as many match symbols as literals"));
  EXPECT_FALSE(c.Check(std::vector<uint8_t>(kMainSymbols, 0), "no codes"));
  ClearHuffmanTable(c.t.table);
  BuildLiteralPairs(c.t.table, c.pairs);
  EXPECT_EQ(0u, c.pairs.used);
}

// Random length sets, complete or not, literals mostly short and match
// symbols mostly long, so that many give a pair table.
TEST(LiteralPairTable, RandomLengthSets) {
  PairCheck c;
  uint32_t seed = 777, used = 0;
  auto rnd = [&]() { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 60; round++) {
    std::vector<uint8_t> lengths(kMainSymbols);
    uint32_t base = 6 + round % 4;
    for (uint32_t i = 0; i < kMainSymbols; i++) {
      if (i < 256) lengths[i] = (uint8_t)(rnd() % 8 == 0 ? rnd() % 16 : base + rnd() % 3);
      else lengths[i] = (uint8_t)(rnd() % 4 == 0 ? rnd() % 16 : rnd() % 2 ? 0 : 11 + rnd() % 5);
    }
    if (c.Check(lengths, "random")) used++;
    if (HasFailure()) return;
  }
  EXPECT_GE(used, 15u);
}

// Quick entries carry what the hot loop needs besides symbol and length (for
// distances also codes of 8 to 10 bits, outside the alphabet alike): the
// decode values of length, short-match, distance and repeat-length symbols
// (the same through DecodeHuffmanSlowEntry for codes longer than the quick
// table), and in the main table the flag of literals of the guessed length.
TEST(HuffmanTable, QuickEntryValuesAndGuessedLiterals) {
  // Spot checks against the code tables: length code 0 and 27, short match 0
  // and 7, distance code 59 (base 15 << 18, 14 bits sent as they are),
  // repeat length 27.
  EXPECT_EQ(3u << 16, QuickEntryValue(299, 271));
  EXPECT_EQ(227u << 16 | 5u << 24, QuickEntryValue(299, 298));
  EXPECT_EQ(1u << 16 | 2u << 24, QuickEntryValue(298, 263));
  EXPECT_EQ(193u << 16 | 6u << 24, QuickEntryValue(299, 270));
  EXPECT_EQ(0u, QuickEntryValue(299, 258));
  EXPECT_EQ(15u << 16 | 18u << 20 | 14u << 25, QuickEntryValue(60, 59));
  EXPECT_EQ(3u << 16 | 3u << 20 | 3u << 25, QuickEntryValue(60, 9));
  EXPECT_EQ(226u << 16 | 5u << 24, QuickEntryValue(28, 27));
  EXPECT_EQ(0u, QuickEntryValue(17, 16));

  TableDecoder t;
  uint32_t seed = 777;
  auto rnd = [&]() { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 60; round++) {
    uint32_t n = round % 3 == 0 ? 299 : round % 3 == 1 ? 60 : 28;
    std::vector<uint8_t> lengths(n);
    if (round % 6 == 0) {
      // Mostly 8-bit literals, the rest long: the guess is 8.
      for (uint32_t i = 0; i < n; i++) lengths[i] = (uint8_t)(i < 250 ? 8 : 12 + rnd() % 4);
    } else {
      for (auto &l : lengths) l = (uint8_t)(rnd() % 3 == 0 ? 0 : rnd() % 16);  // complete or not
    }
    t.Build(lengths);
    if (round % 6 == 0) EXPECT_EQ(8u, t.table.specLength);
    if (n != 299) EXPECT_EQ(0u, t.table.specLength);
    // The distance table's quick array has 10 bits of index, the others quickBits.
    EXPECT_EQ(n == 60 ? 10u : t.table.quickBits, t.table.indexBits);
    uint32_t shift = 16 - t.table.indexBits;
    for (uint32_t v = 0; v < 65536; v += 13) {
      uint32_t len = 0;
      uint32_t symbol = DecodeHuffman(t.table, v, &len);
      uint32_t entry = t.table.quick[v >> shift];
      bool quick = entry != kQuickLongCode;
      if (!quick) entry = DecodeHuffmanSlowEntry(t.table, v, n);
      ASSERT_EQ(symbol, (entry >> 6) & 0x3FF) << round << " " << v;
      ASSERT_EQ(len, entry & 63) << round << " " << v;
      ASSERT_EQ(QuickEntryValue(n, symbol), entry & 0x7FFF0000) << round << " " << v;
      bool guessed = quick && symbol < 256 && len == t.table.specLength;
      ASSERT_EQ(guessed, (entry & kQuickSpecLiteral) != 0) << round << " " << v;
      if (quick) ASSERT_EQ(symbol >= 256, (entry & kQuickNotLiteral) != 0) << round << " " << v;
    }
  }
  // Nine-bit literals cover half the code space at most: no guess.
  t.Build(std::vector<uint8_t>(299, 9));
  EXPECT_EQ(0u, t.table.specLength);
}

}  // namespace
