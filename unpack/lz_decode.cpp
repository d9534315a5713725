// The hot loop of LZ blocks: literals and matches decoded straight into the
// window, with the read position, window position and room kept in locals.
//
// Speed comes from a 64-bit bit accumulator refilled without branches, quick
// tables whose entry gives symbol and length in one load, two literals per
// iteration, match state in locals, and a match copy that moves 16 or 8 bytes
// at a time when the distance allows it and neither span wraps; wrapping
// copies go out of line in non-wrapping pieces. Input margin and window room
// are tested once per iteration against values computed on entry.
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

inline uint32_t Copy8(uint8_t *dst, const uint8_t *src) {
  uint64_t v;
  memcpy(&v, src, 8);
  memcpy(dst, &v, 8);
  return 8;
}

inline void Copy4(uint8_t *dst, const uint8_t *src) {
  uint32_t v;
  memcpy(&v, src, 4);
  memcpy(dst, &v, 4);
}

inline void Copy16(uint8_t *dst, const uint8_t *src) {
  uint8_t v[16];
  memcpy(v, src, 16);
  memcpy(dst, v, 16);
}

// Copies length bytes from distance back, neither span crossing the window
// end; the result equals a byte-by-byte copy in increasing order. Every chunk
// reads bytes at least a chunk's width below what it writes, all final
// already; the last chunk ends exactly at length and rewrites some bytes with
// the values they already hold. Nothing is written past length: the bytes
// there are history that later matches may copy.
inline void CopyLinear(uint8_t *dst, uint32_t length, uint32_t distance) {
  const uint8_t *src = dst - distance;
  if (distance >= 16 && length >= 16) {
    uint32_t i = 0;
    for (; i + 16 <= length; i += 16) Copy16(dst + i, src + i);
    if (i < length) Copy16(dst + length - 16, src + length - 16);
  } else if (distance >= 8 && length >= 8) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) Copy8(dst + i, src + i);
    if (i < length) Copy8(dst + length - 8, src + length - 8);
  } else if (distance >= 4 && length >= 4) {
    if (length <= 8) {
      Copy4(dst, src);
      Copy4(dst + length - 4, src + length - 4);
    } else {
      for (uint32_t i = 0; i < length; i++) dst[i] = src[i];
    }
  } else if (distance == 1) {
    memset(dst, src[0], length);
  } else {
    for (uint32_t i = 0; i < length; i++) dst[i] = src[i];
  }
}

// Copies that wrap at the window end, in pieces where neither span does, and
// distances of any size (reduced modulo the window size, as positions are).
// A source ahead of the destination (it wrapped) is read before it is
// written, as memmove does; a source equal to it leaves the bytes unchanged.
void CopyMatchSlow(uint8_t *window, uint32_t pos, uint32_t length, uint32_t distance) {
  while (length > 0) {
    uint32_t src = (pos - distance) & kWindowMask;
    uint32_t n = length;
    if (n > kWindowSize - pos) n = kWindowSize - pos;
    if (n > kWindowSize - src) n = kWindowSize - src;
    if (src < pos) CopyLinear(window + pos, n, pos - src);
    else if (src > pos) memmove(window + pos, window + src, n);
    pos = (pos + n) & kWindowMask;
    length -= n;
  }
}

// Entry: pos < kWindowSize.
inline void CopyMatchAt(uint8_t *window, uint32_t pos, uint32_t length, uint32_t distance) {
  if (distance <= pos && pos + length <= kWindowSize) CopyLinear(window + pos, length, distance);
  else CopyMatchSlow(window, pos, length, distance);
}

}  // namespace

void Decompressor::CopyMatch(uint32_t length, uint32_t distance) {
  windowPos &= kWindowMask;
  CopyMatchAt(window, windowPos, length, distance);
  windowPos = (windowPos + length) & kWindowMask;
}

// Bit accumulator of the hot loop: the next stream bit is bit 63 of `bits`,
// `avail` bits are valid, `next` is the first byte not yet in the
// accumulator. A refill ORs in the 8 bytes at `next` below the valid bits and
// advances by the whole bytes that fit, leaving 56..63 valid bits. Bits below
// the valid ones already hold the same stream bytes, so the OR is exact.
// The 8-byte load reads at most 16 bytes past the read position, inside the
// buffer's slack (BitReader::kMaxOverrun + 16 bytes past the input).
namespace {

inline uint64_t Load64BigEndian(const uint8_t *p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(v);
#else
  uint64_t r = 0;
  for (int i = 0; i < 8; i++) r = (r << 8) | p[i];
  return r;
#endif
}

struct BitAccumulator {
  uint64_t bits;
  uint32_t avail;
  const uint8_t *next;

  void Refill() {
    bits |= Load64BigEndian(next) >> avail;
    next += (63 - avail) >> 3;
    avail |= 56;
  }
  // n <= avail, n <= 32.
  uint32_t Take(uint32_t n) {
    uint32_t v = n ? (uint32_t)(bits >> (64 - n)) : 0;
    bits <<= n;
    avail -= n;
    return v;
  }
  uint32_t Decode(const HuffmanTable &table) {
    uint32_t length;
    uint32_t symbol = DecodeHuffman(table, (uint32_t)(bits >> 48), &length);
    bits <<= length;
    avail -= length;
    return symbol;
  }
  // The main table: a 10-bit quick table (299 symbols), and the entry's low
  // 6 bits are the length, so the shift takes the entry itself.
  uint32_t DecodeMain(const HuffmanTable &table) {
    uint32_t entry = table.quick[bits >> 54];
    if (entry & 63) {
      bits <<= (entry & 63);
      avail -= entry & 63;
      return entry >> 6;
    }
    uint32_t length;
    uint32_t symbol = DecodeHuffmanSlow(table, (uint32_t)(bits >> 48), &length);
    bits <<= length;
    avail -= length;
    return symbol;
  }
};

}  // namespace

// Entry: an LZ block with its tables; input.bytePos <= inputEnd (the main
// loop has refilled when it passed refillMark); WindowRoom() >= kMaxStepOutput.
// Each iteration decodes one symbol and reads at most kMaxStepInput bytes and
// writes at most kMaxLzMatch bytes; a further iteration runs only while the
// accumulator has not loaded past refillMark (so the read position has not
// either) and the room left still holds a whole step. Symbols 256 and 257
// leave the loop after their out-of-line handling, since a block start may
// change the block type.
bool Decompressor::DecodeLzSymbols() {
  const uint8_t *buffer = input.buffer;
  BitAccumulator in;
  in.next = buffer + input.bytePos;
  in.bits = 0;
  in.avail = 0;
  in.Refill();
  in.Take(input.bitPos);
  const uint8_t *mark = buffer + (refillMark < 0 ? 0 : refillMark);
  const bool markReachable = refillMark >= 0;
  uint8_t *win = window;
  uint32_t wp = windowPos & kWindowMask;
  int32_t budget = (int32_t)WindowRoom() - (int32_t)kMaxStepOutput;
  // Bits of one iteration: up to three main codes (15 each) and length bits
  // 5 before the distance part's refill; distance code 15 + direct bits 14 +
  // low code 15 after it; the recent-distance path refills before its
  // repeat-length code (15) and length bits (5). 56 bits cover each part.
  static_assert(3 * 15 + 5 <= 56 && 15 + 14 + 15 <= 56 && 15 + 5 <= 56, "refills cover each part");
  static_assert(2 * kMaxStepInput + 8 <= kRefillMargin, "two literals and a step fit inside the margin");
  static_assert(kMaxStepOutput >= 2 + kMaxLzMatch, "two literals and a match fit inside the room");

  // The match state lives in locals: window stores through a byte pointer
  // could alias the members, which would force reloads on every symbol.
  uint32_t rd0 = recentDistances[0], rd1 = recentDistances[1], rd2 = recentDistances[2],
           rd3 = recentDistances[3];
  uint32_t lastDist = lastDistance, lastLen = lastLength;
  uint32_t prevLow = prevLowDistance;
  int32_t lowRepeats = lowDistanceRepeats;
  auto SyncState = [&]() {
    SyncInput(in.next, in.avail, wp);
    recentDistances[0] = rd0, recentDistances[1] = rd1, recentDistances[2] = rd2, recentDistances[3] = rd3;
    lastDistance = lastDist, lastLength = lastLen;
    prevLowDistance = prevLow, lowDistanceRepeats = lowRepeats;
  };

  for (;;) {
    in.Refill();
    // The main table always has 299 symbols, so a 10-bit quick table.
    uint32_t symbol = in.DecodeMain(mainTable);
    if (symbol < 256) {
      // Up to two literals leave at least 26 bits and 285 bytes of room:
      // enough for a further literal, or for a match up to its own refill,
      // without a test.
      win[wp] = (uint8_t)symbol;
      wp = (wp + 1) & kWindowMask;
      budget--;
      symbol = in.DecodeMain(mainTable);
      if (symbol < 256) {
        win[wp] = (uint8_t)symbol;
        wp = (wp + 1) & kWindowMask;
        budget--;
        symbol = in.DecodeMain(mainTable);
        if (symbol < 256) {
          win[wp] = (uint8_t)symbol;
          wp = (wp + 1) & kWindowMask;
          budget--;
          goto next;
        }
      }
    }
    {
      uint32_t length, distance;
      if (symbol >= 271) {
        uint32_t code = symbol - 271;
        length = kLengthBases[code] + 3u + in.Take(kLengthBits[code]);
        in.Refill();
        uint32_t distCode = in.Decode(distanceTable);
        distance = kDistanceCodes.bases[distCode] + 1;
        uint32_t bits = kDistanceCodes.bits[distCode];
        if (distCode >= 10) {
          // At least 4 extra bits: the high part is sent as is, the low 4
          // bits through the low-distance table or its repeat.
          distance += in.Take(bits - 4) << 4;
          if (lowRepeats > 0) {
            lowRepeats--;
            distance += prevLow;
          } else {
            uint32_t low = in.Decode(lowDistanceTable);
            if (low == 16) {
              lowRepeats = 15;
              distance += prevLow;
            } else {
              distance += low;
              prevLow = low;
            }
          }
        } else {
          distance += in.Take(bits);
        }
        if (distance >= 0x2000) {
          length++;
          if (distance >= 0x40000) length++;
        }
        rd3 = rd2, rd2 = rd1, rd1 = rd0, rd0 = distance;
        lastDist = distance;
        lastLen = length;
      } else if (symbol >= 263) {
        uint32_t code = symbol - 263;
        distance = kShortDistanceBases[code] + 1u + in.Take(kShortDistanceBits[code]);
        length = 2;
        rd3 = rd2, rd2 = rd1, rd1 = rd0, rd0 = distance;
        lastDist = distance;
        lastLen = length;
      } else if (symbol >= 259) {
        // The chosen distance moves to the front, the ones before it back.
        switch (symbol) {
          case 259: distance = rd0; break;
          case 260: distance = rd1, rd1 = rd0; break;
          case 261: distance = rd2, rd2 = rd1, rd1 = rd0; break;
          default: distance = rd3, rd3 = rd2, rd2 = rd1, rd1 = rd0; break;
        }
        rd0 = distance;
        in.Refill();
        uint32_t code = in.Decode(repeatLengthTable);
        length = kLengthBases[code] + 2u + in.Take(kLengthBits[code]);
        lastDist = distance;
        lastLen = length;
      } else if (symbol == 258) {
        length = lastLen;
        distance = lastDist;
      } else {
        SyncState();
        return symbol == 256 ? HandleEndOfBlock() : ReadFilterFromLz();
      }
      CopyMatchAt(win, wp, length, distance);
      wp = (wp + length) & kWindowMask;
      budget -= (int32_t)length;
    }
  next:
    if (!markReachable || in.next > mark || budget < 0) break;
  }
  SyncState();
  return true;
}
