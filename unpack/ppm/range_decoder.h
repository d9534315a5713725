// The carry-less range decoder of PPM blocks. It mirrors the encoder's low
// end exactly (modulo 2^32), so it knows when the encoder shifted out a byte
// without any carry handling: a byte is taken whenever the top 8 bits of the
// interval are settled, or the range fell below 2^15 (then the range is cut
// to what is left below the next 2^15 boundary).
//
// Bytes come from a PpmByteSource: a function and its owner, so the
// decompressor can serve them from its bit input without a virtual call
// table and tests can serve them from memory.
#pragma once

#include <stdint.h>

struct PpmByteSource {
  int32_t (*nextByte)(void *owner);  // 0 ... 255
  void *owner;
};

static const uint32_t kRangeTop = 1u << 24;
static const uint32_t kRangeBottom = 1u << 15;
static const uint32_t kBinaryScaleBits = 14;  // binary contexts code on 2^14

struct RangeDecoder {
  // Apart, so that the compiler does not pack their stores into vector
  // registers (it shuffles them on every byte).
  uint32_t low;
  uint32_t total;  // the last multi-symbol context's total
  uint32_t code;
  PpmByteSource source;
  uint32_t range;

  void Start(const PpmByteSource &from) {
    source = from;
    low = code = 0;
    range = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) code = (code << 8) | NextByte();
  }
  uint32_t NextByte() { return (uint32_t)source.nextByte(source.owner) & 0xFF; }

  // The model decodes with low, code and range in locals, so the heap stores
  // between them cannot force reloads; these take the locals along.
  // A symbol is chosen by comparing code - low with multiples of the scaled
  // range instead of dividing it: count < c exactly when code - low < c * r,
  // so only the range itself is divided (not even that in binary contexts).
  static bool Settled(uint32_t low, uint32_t range) {
    return ((low ^ (low + range)) >= kRangeTop) & (range >= kRangeBottom);
  }
  // Most symbols leave nothing to shift: that test stays inline. False for
  // an empty interval (damaged data), which never normalises: the test sends
  // it here as well, so the hot path needs no test of its own.
  bool Normalize(uint32_t &l, uint32_t &c, uint32_t &r) {
    if (Settled(l, r)) return true;
    if (r == 0) return false;
    low = l;
    code = c;
    range = r;
    NormalizeLoop();
    l = low;
    c = code;
    r = range;
    return true;
  }
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  void NormalizeLoop() {
    for (;;) {
      if ((low ^ (low + range)) >= kRangeTop) {
        if (range >= kRangeBottom) break;
        range = (0u - low) & (kRangeBottom - 1);
      }
      code = (code << 8) | NextByte();
      range <<= 8;
      low <<= 8;
    }
  }
};
