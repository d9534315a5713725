// Canonical Huffman decode tables of the LZ decoder, with a direct-lookup
// quick table for short codes.
//
// Codes are at most 15 bits, shorter codes first, and within one length in
// increasing symbol order; a code is looked at left-aligned in 16 bits. The
// common case is one comparison-free lookup: the quick table is indexed by the
// next indexBits bits and covers every code of up to indexBits bits. Longer
// codes (rare by construction: they are the unlikely symbols) take a scan of
// `limits` out of line.
//
// Any bit pattern decodes to some symbol, also with incomplete or
// over-subscribed length sets; damaged streams are caught later by the
// decoder's input tests and the entry's CRC.
#pragma once

#include <stdint.h>

// Largest alphabet: the main table's 299 symbols.
static const uint32_t kMaxHuffmanSymbols = 299;
static const uint32_t kMaxCodeLength = 15;

// Quick-table entry c (index = the next indexBits bits of the stream), one
// 32-bit load per symbol:
//   bits 0..5   the code length, 1..indexBits, so that the hot loop can shift
//               its bits by the entry modulo 64;
//   bits 6..15  the symbol (0 when the computed position lies outside the
//               alphabet, as for an over-subscribed length set);
//   bits 16..26 the decode value of the symbol where it has one (below);
//   bit 31      main table only: a literal whose code has specLength bits.
// kQuickLongCode where no code of up to indexBits bits starts with c (also in
// a cleared table): decode by the limits (DecodeHuffmanSlow). Bit 14 is clear
// exactly for the literals of the main table (symbols below 256), so one
// bit test tells the hot loop literal or not.
struct HuffmanTable {
  uint32_t symbolCount;
  // limits[L]: first left-aligned 16-bit value that is no code of length <= L.
  // Non-decreasing in L, a multiple of 2^(16-L); limits[0] = 0.
  uint32_t limits[16];
  // firstPos[L]: index in symbols of the first symbol whose code has length L.
  uint32_t firstPos[16];
  uint32_t quickBits;  // 10 for the 298/299-symbol alphabets, 7 otherwise; 0 when cleared
  uint32_t indexBits;  // the quick array's index width: quickBits, 10 for the distance table
  // Main table: the literal code length (1..9, 0 for none) whose literals
  // carry at least 7/8 of the probability; the hot loop guesses that runs of
  // literals of this length follow and looks up six codes at once.
  uint32_t specLength;
  uint32_t quick[1024];
  uint32_t symbols[kMaxHuffmanSymbols];  // by code length, then symbol value
};

static const uint32_t kQuickLongCode = 0xFFFF;  // symbol 1023, which no alphabet has
static const uint32_t kQuickNotLiteral = 1u << 14;  // set for symbols 256 .. 1023
static const uint32_t kQuickSpecLiteral = 1u << 31;

// Decode values carried in quick entries, so that the hot loop needs no
// second lookup by symbol; the alphabet size tells the tables apart:
//   main table (298/299 symbols), short matches 263..270: distance base + 1
//     in bits 16..23, its count of extra bits in bits 24..26;
//   main table, length symbols 271..298: length base + 3, extra bits, alike;
//   repeat-length table (28 symbols): length base + 2, extra bits, alike;
//   distance table (60 symbols): m in bits 16..19 and the count of extra
//     bits n in bits 20..24, the code's distance base being m << n, and in
//     bits 25..29 the extra bits sent as they are (n - 4 from n = 4 on: the
//     low four come through the low-distance table).
// 0 for every other symbol.
uint32_t QuickEntryValue(uint32_t count, uint32_t symbol);

// Every field zero (the quick entries kQuickLongCode): decodes any input as
// symbol 0 and consumes 15 bits.
void ClearHuffmanTable(HuffmanTable &table);

// Lengths of literal pairs of the main table, so that the hot loop takes two
// literals per dependent step: its chain of shift, table load and shift is
// the whole cost of a literal, and here one step covers two codes.
//
// length[x] (x = the next kPairBits bits) is the total length of the next
// two codes when both are literals of at most quickBits bits and x fixes both
// lengths, else 0. The first code lies wholly in x; of the second x holds
// only a prefix, which fixes its length when every code starting with it has
// the same one (in a canonical code the length grows with the left-aligned
// value, so most prefixes do). The symbols come from the quick table, off the
// chain: quick[x] and quick[x << first length].
//
// The table is used only where pairs are the rule (mostly literals of
// similar lengths, as in already-compressed data): a pair test that fails
// now and then costs more than pairs save.
//
// speculateShift: the pair total that most pairs have (16 for a stream of
// 8-bit literals), at most kMaxSpeculation, or kNoSpeculation when none is
// frequent enough. The hot loop loads the quick entry of the code that far
// ahead together with the pair's, so that when the pair has that total the
// third literal of the iteration does not wait for the pair.
static const uint32_t kPairBits = 13;
static const uint32_t kMaxSpeculation = 18;  // the third code's index stays in 32 bits
static const uint32_t kNoSpeculation = 31;  // no pair has this total

struct LiteralPairTable {
  uint32_t used;  // 0: too few pairs in this length set; `length` is not read
  // 1: 8-bit literals carry nearly all the probability (already-compressed
  // data): the hot loop tries runs of six of them first, each a byte of
  // its accumulator: bytes[b] is the literal whose code is b, or 256 where
  // b is no 8-bit literal code (made only then).
  uint32_t eightBitRuns;
  uint16_t bytes[256];
  uint32_t speculateShift;
  uint8_t length[1u << kPairBits];
};

// Every field 0: not used.
void ClearLiteralPairs(LiteralPairTable &pairs);

// From the main table's quick entries (quickBits 10), at every block start:
// one block of entries per literal code length, copied for the other codes
// of that length (a few thousand instructions).
void BuildLiteralPairs(const HuffmanTable &main, LiteralPairTable &pairs);

// The symbol of a code that the quick table does not cover; v is the next 16
// bits of the stream. Sets *length to the code length (indexBits+1 .. 15).
uint32_t DecodeHuffmanSlow(const HuffmanTable &table, uint32_t v, uint32_t *length);
// The same as a quick entry: symbol << 6 | length | its decode value in an
// alphabet of `count` symbols (given by the caller: a cleared table has none).
uint32_t DecodeHuffmanSlowEntry(const HuffmanTable &table, uint32_t v, uint32_t count);

// The symbol whose code starts the 16-bit left-aligned value v, and its code
// length. Inline: every symbol of the stream comes through here.
inline uint32_t DecodeHuffman(const HuffmanTable &table, uint32_t v, uint32_t *length) {
  uint32_t entry = table.quick[v >> (16 - table.indexBits)];
  if (entry != kQuickLongCode) {
    *length = entry & 63;
    return (entry >> 6) & 0x3FF;
  }
  return DecodeHuffmanSlow(table, v, length);
}

