// Building the canonical decode tables from code lengths, and the decode of
// codes longer than the quick table covers.
//
// The quick table is filled by walking the codes of each length in order
// rather than by searching a length per index: each code of length L <=
// quickBits owns 2^(quickBits-L) consecutive entries. Indices past the last
// such code keep length 0 and send the decode to the limits scan.
#include "unpack/huffman_table.h"

#include <string.h>

#include "unpack/decompressor.h"

static_assert(sizeof(((HuffmanTable *)0)->quick) == 4u << 10, "quick table holds 10 bits of index");
static_assert(kMaxCodeLength == 15, "limits and firstPos hold lengths 0..15");
static_assert(kMaxHuffmanSymbols <= 0x3FF, "a quick entry holds the symbol in 10 bits");

namespace {

// Length codes 0..27: base and extra bits (matches add 3, recent-distance
// matches 2).
constexpr uint8_t kLengthBases[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Short matches (symbols 263..270): distance base and extra bits.
const uint8_t kShortDistanceBases[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t kShortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance codes 0..59: four with no extra bits, two each with 1..15, fourteen
// with 16, twelve with 18; each base is the sum of the ranges before it.
struct DistanceCodes {
  uint32_t bases[60];
  uint8_t bits[60];
};

constexpr DistanceCodes MakeDistanceCodes() {
  DistanceCodes codes{};
  const uint8_t counts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  uint32_t code = 0, base = 0;
  for (uint32_t bits = 0; bits < 19; bits++) {
    for (uint32_t n = 0; n < counts[bits]; n++) {
      codes.bases[code] = base;
      codes.bits[code] = (uint8_t)bits;
      base += 1u << bits;
      code++;
    }
  }
  return codes;
}

constexpr DistanceCodes kDistanceCodes = MakeDistanceCodes();
static_assert(kDistanceCodes.bases[33] == 98304 && kDistanceCodes.bits[33] == 15, "code 33");
static_assert(kDistanceCodes.bases[34] == 131072 && kDistanceCodes.bits[34] == 16, "code 34");
static_assert(kDistanceCodes.bases[48] == 1048576 && kDistanceCodes.bits[48] == 18, "code 48");
static_assert(kDistanceCodes.bases[59] + (1u << 18) == kWindowSize, "the last code reaches the whole window");
static_assert(kLengthBases[27] + 31 + 3 + 2 == kMaxLzMatch, "longest LZ match");

// Every distance base is m << (its extra bits) with m < 16.
constexpr bool DistanceBasesSplit() {
  for (uint32_t c = 0; c < 60; c++) {
    uint32_t m = kDistanceCodes.bases[c] >> kDistanceCodes.bits[c];
    if (m >= 16 || m << kDistanceCodes.bits[c] != kDistanceCodes.bases[c]) return false;
  }
  return true;
}
static_assert(DistanceBasesSplit(), "a distance entry holds its base in 4 bits");

}  // namespace

uint32_t QuickEntryValue(uint32_t count, uint32_t symbol) {
  if (count == 298 || count == 299) {
    if (symbol >= 271 && symbol < 299) {
      uint32_t c = symbol - 271;
      return (kLengthBases[c] + 3u) << 16 | (uint32_t)kLengthBits[c] << 24;
    }
    if (symbol >= 263 && symbol < 271) {
      uint32_t c = symbol - 263;
      return (kShortDistanceBases[c] + 1u) << 16 | (uint32_t)kShortDistanceBits[c] << 24;
    }
  } else if (count == 28) {
    return (kLengthBases[symbol] + 2u) << 16 | (uint32_t)kLengthBits[symbol] << 24;
  } else if (count == 60) {
    uint32_t n = kDistanceCodes.bits[symbol];
    return (kDistanceCodes.bases[symbol] >> n) << 16 | n << 20 | (n >= 4 ? n - 4 : n) << 25;
  }
  return 0;
}

void ClearHuffmanTable(HuffmanTable &table) {
  memset(&table, 0, sizeof(table));
  for (uint32_t &entry : table.quick) entry = kQuickLongCode;
}

void Decompressor::BuildHuffmanTable(const uint8_t *lengths, HuffmanTable &table, uint32_t count) {
  uint32_t lengthCount[16] = {0};
  table.symbolCount = count;
  for (uint32_t i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;
  memset(table.symbols, 0, sizeof(table.symbols));

  table.limits[0] = 0;
  table.firstPos[0] = 0;
  uint32_t acc = 0;
  for (uint32_t len = 1; len <= kMaxCodeLength; len++) {
    acc += lengthCount[len];
    // acc <= 299 * 2^14, so the shifted value stays far below 2^32.
    table.limits[len] = acc << (16 - len);
    table.firstPos[len] = table.firstPos[len - 1] + lengthCount[len - 1];
    acc *= 2;
  }

  uint32_t next[16];
  memcpy(next, table.firstPos, sizeof(next));
  for (uint32_t i = 0; i < count; i++) {
    uint32_t len = lengths[i] & 15;
    if (len != 0) table.symbols[next[len]++] = i;
  }

  uint32_t quickBits = (count == 298 || count == 299) ? 10 : 7;
  table.quickBits = quickBits;
  // The distance table's quick array is indexed by 10 bits as well: its
  // codes of 8 to 10 bits are common and then decode in one lookup. A
  // position outside the alphabet decodes as the scan of the limits has it:
  // symbol 0 up to quickBits, the first symbol above.
  const uint32_t indexBits = count == 60 ? 10 : quickBits;
  table.indexBits = indexBits;
  const uint32_t quickSize = 1u << indexBits;
  // The guessed literal length: the one whose literal codes cover most of the
  // code space (each code of length L covers 2^-L of it), when they cover at
  // least 7/8 of it (448 of 512); otherwise runs of such literals are too
  // rare to pay for a wrong guess. At most 9, so that two such codes and a quick-table
  // index stay within 28 bits.
  uint32_t spec = 0;
  if (quickBits == 10) {
    uint32_t literalCount[10] = {0};
    for (uint32_t i = 0; i < 256 && i < count; i++) {
      uint32_t len = lengths[i] & 15;
      if (len != 0 && len <= 9) literalCount[len]++;
    }
    uint32_t best = 0;
    for (uint32_t len = 1; len <= 9; len++) {
      uint32_t share = literalCount[len] << (9 - len);
      if (share > best) best = share, spec = len;
    }
    if (best < 448) spec = 0;
  }
  table.specLength = spec;
  // Entry c covers the values v = c << (16 - indexBits) .. + 2^(16-indexBits) - 1;
  // because every limits[L] with L <= indexBits is a multiple of that step, all
  // of them decode alike, and the entry is exact.
  uint32_t c = 0;
  for (uint32_t len = 1; len <= indexBits && c < quickSize; len++) {
    uint32_t end = table.limits[len] >> (16 - indexBits);
    if (end > quickSize) end = quickSize;
    // One entry a code, stored over the 2^(indexBits - len) indices it owns:
    // c and end are multiples of that run, as every limit is of its span.
    const uint32_t run = 1u << (indexBits - len);
    for (; c < end; c += run) {
      uint32_t v = c << (16 - indexBits);
      uint32_t pos = table.firstPos[len] + ((v - table.limits[len - 1]) >> (16 - len));
      uint32_t symbol = pos < count ? table.symbols[pos] : len <= quickBits ? 0 : table.symbols[0];
      uint32_t entry = symbol << 6 | len | QuickEntryValue(count, symbol) |
                       (symbol < 256 && len == spec ? kQuickSpecLiteral : 0);
      for (uint32_t k = 0; k < run; k++) table.quick[c + k] = entry;
    }
  }
  for (; c < quickSize; c++) table.quick[c] = kQuickLongCode;
}

uint32_t DecodeHuffmanSlow(const HuffmanTable &table, uint32_t v, uint32_t *length) {
  v &= 0xFFFE;  // 15 bits of code, left-aligned
  uint32_t len = table.quickBits + 1;
  while (len < kMaxCodeLength && v >= table.limits[len]) len++;
  *length = len;
  uint32_t pos = table.firstPos[len] + ((v - table.limits[len - 1]) >> (16 - len));
  if (pos >= table.symbolCount) pos = 0;
  return table.symbols[pos];
}

uint32_t DecodeHuffmanSlowEntry(const HuffmanTable &table, uint32_t v, uint32_t count) {
  uint32_t length;
  uint32_t symbol = DecodeHuffmanSlow(table, v, &length);
  return symbol << 6 | length | QuickEntryValue(count, symbol);
}

void ClearLiteralPairs(LiteralPairTable &pairs) { memset(&pairs, 0, sizeof(pairs)); }

// The quick table in runs: a code of length L <= 10 owns 2^(10-L) entries
// from a multiple of that count on (see BuildHuffmanTable), so the pair
// table for the values that start with it, 2^(kPairBits-L) entries, is the
// same block of second-code totals for every first code of length L.
//
// Codes of one length are consecutive and in symbol order, literals first,
// and lengths grow along the table. So when the entries at both ends of a
// span of the quick table are literals of one length, all entries between
// are: a prefix fixes the second code's length exactly when the first and
// last quick entries it covers agree.
namespace {

inline uint32_t LiteralLength(const HuffmanTable &main, uint32_t c) {
  uint32_t entry = main.quick[c];
  return entry & kQuickNotLiteral ? 0 : entry & 63;
}

}  // namespace

void BuildLiteralPairs(const HuffmanTable &main, LiteralPairTable &pairs) {
  const uint32_t q = 10;
  static_assert(kPairBits > q && kPairBits <= 2 * q, "a pair's first code lies in the pair bits");
  pairs.used = 0;
  pairs.eightBitRuns = 0;
  pairs.speculateShift = kNoSpeculation;
  if (main.quickBits != q) return;

  // weight[L]: quick entries of literals of length L (probability * 2^10).
  uint32_t weight[q + 1] = {0};
  uint32_t literalWeight = 0;
  for (uint32_t c = 0; c < (1u << q);) {
    uint32_t entry = main.quick[c];
    if (entry == kQuickLongCode) break;  // only longer codes follow
    uint32_t step = 1u << (q - (entry & 63));
    if (!(entry & kQuickNotLiteral)) weight[entry & 63] += step;
    c += step;
  }
  for (uint32_t length = 1; length <= q; length++) literalWeight += weight[length];
  // Pairs pay only where they are the rule: a pair entry of 0 that the hot
  // loop does not expect costs more than a pair saves. With literals less
  // likely than 7/8, pairs are less likely than 3/4 anyway.
  if (literalWeight < (7u << q) / 8) return;

  // The literals of one length are consecutive in the quick table: their
  // pair entries are one block of second-code totals, repeated.
  uint32_t pairShare = 0;  // pair entries, in units of 2^-kPairBits of all values
  const uint32_t piece = 1u << (kPairBits - q);
  for (uint32_t c = 0; c < (1u << q);) {
    uint32_t entry = main.quick[c];
    uint8_t *dst = pairs.length + c * piece;
    if (entry & kQuickNotLiteral) {
      // A match symbol, or from here on codes longer than 10 bits.
      uint32_t step = entry == kQuickLongCode ? (1u << q) - c : 1u << (q - (entry & 63));
      memset(dst, 0, step * piece);
      c += step;
      continue;
    }
    uint32_t first = entry & 63;
    uint32_t p = kPairBits - first;  // bits of the second code in the pair bits
    uint32_t block = 1u << p, known = 0;
    for (uint32_t y = 0; y < block; y++) {
      uint32_t second;
      if (p >= q) {
        second = LiteralLength(main, y >> (p - q));
      } else {
        uint32_t lo = y << (q - p);
        second = LiteralLength(main, lo);
        if (second != LiteralLength(main, lo + (1u << (q - p)) - 1)) second = 0;
      }
      known += second != 0;
      dst[y] = second ? (uint8_t)(first + second) : 0;
    }
    pairShare += (weight[first] << (kPairBits - q)) * known >> p;
    uint32_t size = weight[first] * piece;
    for (uint32_t done = block; done < size;) {
      uint32_t n = size - done < done ? size - done : done;
      memcpy(dst + done, dst, n);
      done += n;
    }
    c += weight[first];
  }
  // pairShare is in units of 2^-kPairBits: at least 3/4 of all values.
  if (pairShare < (3u << kPairBits) / 4) return;

  // The most likely pair total, when it is likely enough that loading its
  // entry ahead pays for the times it is not taken.
  uint32_t best = 0, bestWeight = 0;
  for (uint32_t total = 2; total <= kMaxSpeculation; total++) {
    uint32_t w = 0;
    for (uint32_t a = 1; a <= q; a++)
      if (total - a >= 1 && total - a <= q) w += weight[a] * weight[total - a];
    if (w > bestWeight) best = total, bestWeight = w;
  }
  pairs.used = 1;
  // Six in a row at least 4 times in 5.
  pairs.eightBitRuns = weight[8] >= (31u << q) / 32;
  if (pairs.eightBitRuns) {
    for (uint32_t b = 0; b < 256; b++) {
      uint32_t entry = main.quick[b << (q - 8)];
      pairs.bytes[b] = (uint16_t)(!(entry & kQuickNotLiteral) && (entry & 63) == 8 ? (entry >> 6) & 0xFF : 256);
    }
  }
  pairs.speculateShift = bestWeight >= (1u << (2 * q - 1)) ? best : kNoSpeculation;
}
