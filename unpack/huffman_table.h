// Canonical Huffman decode tables of the LZ decoder, with a direct-lookup
// quick table for short codes.
//
// Codes are at most 15 bits, shorter codes first, and within one length in
// increasing symbol order; a code is looked at left-aligned in 16 bits. The
// common case is one comparison-free lookup: the quick table is indexed by the
// next quickBits bits and covers every code of up to quickBits bits. Longer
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

// Quick-table entry c (index = the next quickBits bits of the stream):
//   quickLength[c]  1..quickBits: the code of that length starts with c and
//                   decodes to quickSymbol[c];
//                   0: no code of up to quickBits bits starts with c, decode
//                   by the limits (DecodeHuffmanSlow).
//   quickSymbol[c]  the symbol (0 when the computed position lies outside the
//                   alphabet, as for an over-subscribed length set).
struct HuffmanTable {
  uint32_t symbolCount;
  // limits[L]: first left-aligned 16-bit value that is no code of length <= L.
  // Non-decreasing in L, a multiple of 2^(16-L); limits[0] = 0.
  uint32_t limits[16];
  // firstPos[L]: index in symbols of the first symbol whose code has length L.
  uint32_t firstPos[16];
  uint32_t quickBits;  // 10 for the 298/299-symbol alphabets, 7 otherwise; 0 when cleared
  uint8_t quickLength[1024];
  uint32_t quickSymbol[1024];
  // The same two in one 16-bit entry, quickSymbol << 6 | quickLength, so
  // that the hot loop needs one load per symbol and can shift its bits by
  // the entry modulo 64; kQuickLongCode where the code is longer than
  // quickBits (also in a cleared table). An entry below kQuickLiteralLimit
  // is a literal of the main table: one compare tells the hot loop both.
  uint16_t quick[1024];
  uint32_t symbols[kMaxHuffmanSymbols];  // by code length, then symbol value
};

static const uint16_t kQuickLongCode = 0xFFFF;  // symbol 1023, which no alphabet has
static const uint16_t kQuickLiteralLimit = 256 << 6;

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
// frequent enough. The hot loop loads the
// entry that far ahead together with the first, so that a pair of that total
// and the next one cost one step.
static const uint32_t kPairBits = 13;
static const uint32_t kMaxSpeculation = 18;  // three such pairs fit in 56 bits
static const uint32_t kNoSpeculation = 31;  // no pair has this total

struct LiteralPairTable {
  uint32_t used;  // 0: too few pairs in this length set; `length` is not read
  // 1: 8-bit literals carry nearly all the probability (already-compressed
  // data): the hot loop tries runs of seven of them first, each a byte of
  // its accumulator: bytes[b] is the literal whose code is b, or 256 where
  // b is no 8-bit literal code (made only then).
  uint32_t eightBitRuns;
  uint16_t bytes[256];
  uint32_t speculateShift;
  uint8_t length[1u << kPairBits];
};

// Every entry 0 (no pairs: the hot loop decodes one symbol at a time).
void ClearLiteralPairs(LiteralPairTable &pairs);

// From the main table's quick entries (quickBits 10), in O(2^kPairBits).
void BuildLiteralPairs(const HuffmanTable &main, LiteralPairTable &pairs);

// The symbol of a code that the quick table does not cover; v is the next 16
// bits of the stream. Sets *length to the code length (quickBits+1 .. 15).
uint32_t DecodeHuffmanSlow(const HuffmanTable &table, uint32_t v, uint32_t *length);

// The symbol whose code starts the 16-bit left-aligned value v, and its code
// length. Inline: every symbol of the stream comes through here.
inline uint32_t DecodeHuffman(const HuffmanTable &table, uint32_t v, uint32_t *length) {
  uint32_t entry = table.quick[v >> (16 - table.quickBits)];
  if (entry != kQuickLongCode) {
    *length = entry & 63;
    return entry >> 6;
  }
  return DecodeHuffmanSlow(table, v, length);
}

// The same for a table known to have a 10-bit quick table (the main table):
// a constant shift.
inline uint32_t DecodeHuffman10(const HuffmanTable &table, uint32_t v, uint32_t *length) {
  uint32_t entry = table.quick[v >> 6];
  if (entry != kQuickLongCode) {
    *length = entry & 63;
    return entry >> 6;
  }
  return DecodeHuffmanSlow(table, v, length);
}
