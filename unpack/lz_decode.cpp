// The hot loop of LZ blocks: literals and matches decoded straight into the
// window, with the read position, window position and room kept in locals.
//
// Speed comes from three things: a 4-byte big-endian look at the bit position
// (any field of up to 16 bits, and a Huffman code, comes from one look), the
// quick tables, and a match copy that moves 8 bytes at a time when the
// distance allows it and neither span wraps. Wrapping and self-overlapping
// copies go through an exact byte-by-byte copy out of line. Input margin and
// window room are tested once per symbol against values computed on entry.
#include <string.h>

#include "unpack/decompressor.h"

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

// The 32 bits at bit position pos, left-aligned; at least the first 25 are
// stream bits. Reads the 4 bytes at pos / 8 (inside the buffer's slack, see
// BitReader).
inline uint32_t Look32(const uint8_t *buffer, uint32_t pos) {
  uint32_t w;
  memcpy(&w, buffer + (pos >> 3), 4);
#if defined(__GNUC__) || defined(__clang__)
  w = __builtin_bswap32(w);
#else
  w = (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
#endif
  return w << (pos & 7);
}

inline uint32_t Copy8(uint8_t *dst, const uint8_t *src) {
  uint64_t v;
  memcpy(&v, src, 8);
  memcpy(dst, &v, 8);
  return 8;
}

// Exact copy for spans that wrap at the window end, self-overlapping copies
// and any distance (reduced modulo the window size).
void CopyMatchSlow(uint8_t *window, uint32_t pos, uint32_t length, uint32_t distance) {
  uint32_t src = (pos - distance) & kWindowMask;
  if (distance == 1 && pos + length <= kWindowSize) {
    memset(window + pos, window[src], length);
    return;
  }
  for (uint32_t i = 0; i < length; i++) {
    window[pos] = window[src];
    pos = (pos + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
}

// Copies length bytes from distance back to pos; the result equals a
// byte-by-byte copy in increasing order. Entry: pos < kWindowSize.
inline void CopyMatchAt(uint8_t *window, uint32_t pos, uint32_t length, uint32_t distance) {
  if (distance <= pos && pos + length <= kWindowSize) {
    uint8_t *dst = window + pos;
    const uint8_t *src = dst - distance;
    if (distance >= 8 && length >= 8) {
      // Every 8-byte chunk reads bytes at least 8 below what it writes, all
      // final already; the last chunk ends exactly at length and rewrites
      // some bytes with the values they already hold.
      uint32_t i = 0;
      for (; i + 8 <= length; i += 8) Copy8(dst + i, src + i);
      if (i < length) Copy8(dst + length - 8, src + length - 8);
      return;
    }
    if (distance != 1 || length < 8) {
      for (uint32_t i = 0; i < length; i++) dst[i] = src[i];
      return;
    }
  }
  CopyMatchSlow(window, pos, length, distance);
}

}  // namespace

void Decompressor::CopyMatch(uint32_t length, uint32_t distance) {
  windowPos &= kWindowMask;
  CopyMatchAt(window, windowPos, length, distance);
  windowPos = (windowPos + length) & kWindowMask;
}

// Entry: an LZ block with its tables; input.bytePos <= inputEnd (the main
// loop has refilled when it passed refillMark); WindowRoom() >= kMaxStepOutput.
// Each iteration decodes one symbol and reads at most kMaxStepInput bytes and
// writes at most kMaxLzMatch bytes; a further iteration runs only while the
// read position is at or before refillMark and the room left still holds a
// whole step. Symbols 256 and 257 leave the loop after their out-of-line
// handling, since a block start may change the block type.
bool Decompressor::DecodeLzSymbols() {
  const uint8_t *buffer = input.buffer;
  uint8_t *win = window;
  uint32_t pos = (uint32_t)input.bytePos * 8 + input.bitPos;
  uint32_t wp = windowPos & kWindowMask;
  const int32_t mark = refillMark;
  int32_t budget = (int32_t)WindowRoom() - (int32_t)kMaxStepOutput;
  bool goOn = true;

  do {
    uint32_t codeLength;
    uint32_t symbol = DecodeHuffman(mainTable, Look32(buffer, pos) >> 16, &codeLength);
    pos += codeLength;
    if (symbol < 256) {
      win[wp] = (uint8_t)symbol;
      wp = (wp + 1) & kWindowMask;
      budget--;
      continue;
    }
    uint32_t length, distance;
    if (symbol >= 271) {
      uint32_t code = symbol - 271;
      length = kLengthBases[code] + 3u;
      if (uint32_t bits = kLengthBits[code]) {
        length += Look32(buffer, pos) >> (32 - bits);
        pos += bits;
      }
      uint32_t distCode = DecodeHuffman(distanceTable, Look32(buffer, pos) >> 16, &codeLength);
      pos += codeLength;
      distance = kDistanceCodes.bases[distCode] + 1;
      uint32_t bits = kDistanceCodes.bits[distCode];
      if (distCode >= 10) {
        // At least 4 extra bits: the high part is sent as is, the low 4 bits
        // through the low-distance table or its repeat.
        if (bits > 4) {
          distance += (Look32(buffer, pos) >> (36 - bits)) << 4;
          pos += bits - 4;
        }
        if (lowDistanceRepeats > 0) {
          lowDistanceRepeats--;
          distance += prevLowDistance;
        } else {
          uint32_t low = DecodeHuffman(lowDistanceTable, Look32(buffer, pos) >> 16, &codeLength);
          pos += codeLength;
          if (low == 16) {
            lowDistanceRepeats = 15;
            distance += prevLowDistance;
          } else {
            distance += low;
            prevLowDistance = low;
          }
        }
      } else if (bits != 0) {
        distance += Look32(buffer, pos) >> (32 - bits);
        pos += bits;
      }
      if (distance >= 0x2000) {
        length++;
        if (distance >= 0x40000) length++;
      }
      PushRepeatDistance(distance);
      lastDistance = distance;
      lastLength = length;
    } else if (symbol >= 263) {
      uint32_t code = symbol - 263;
      uint32_t bits = kShortDistanceBits[code];
      distance = kShortDistanceBases[code] + 1u + (Look32(buffer, pos) >> (32 - bits));
      pos += bits;
      length = 2;
      PushRepeatDistance(distance);
      lastDistance = distance;
      lastLength = length;
    } else if (symbol >= 259) {
      uint32_t k = symbol - 259;
      distance = recentDistances[k];
      for (; k > 0; k--) recentDistances[k] = recentDistances[k - 1];
      recentDistances[0] = distance;
      uint32_t code = DecodeHuffman(repeatLengthTable, Look32(buffer, pos) >> 16, &codeLength);
      pos += codeLength;
      length = kLengthBases[code] + 2u;
      if (uint32_t bits = kLengthBits[code]) {
        length += Look32(buffer, pos) >> (32 - bits);
        pos += bits;
      }
      lastDistance = distance;
      lastLength = length;
    } else if (symbol == 258) {
      length = lastLength;
      distance = lastDistance;
      if (length == 0) continue;
    } else {
      input.bytePos = (int32_t)(pos >> 3);
      input.bitPos = pos & 7;
      windowPos = wp;
      return symbol == 256 ? HandleEndOfBlock() : ReadFilterFromLz();
    }
    CopyMatchAt(win, wp, length, distance);
    wp = (wp + length) & kWindowMask;
    budget -= (int32_t)length;
  } while ((int32_t)(pos >> 3) <= mark && budget >= 0);

  input.bytePos = (int32_t)(pos >> 3);
  input.bitPos = pos & 7;
  windowPos = wp;
  return goOn;
}
