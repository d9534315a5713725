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
  uint32_t low;
  uint32_t code;
  uint32_t range;
  uint32_t cumLow;
  uint32_t cumHigh;
  uint32_t total;
  PpmByteSource source;

  void Start(const PpmByteSource &from) {
    source = from;
    low = code = 0;
    range = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) code = (code << 8) | NextByte();
  }
  uint32_t NextByte() { return (uint32_t)source.nextByte(source.owner) & 0xFF; }

  // Divides the range by total; 0 means the division to come would divide by
  // zero, which only damaged data can cause.
  uint32_t ScaleRange(uint32_t t) {
    total = t;
    range = t != 0 ? range / t : 0;
    return range;
  }
  // Entry: range > 0 (ScaleRange or a binary shift done).
  uint32_t CurrentCount() const { return (code - low) / range; }
  uint32_t CurrentBinaryCount() {
    range >>= kBinaryScaleBits;
    return (code - low) / range;  // range >= 2^15 before the shift: never 0
  }
  // The chosen interval [cumLow, cumHigh) becomes the new range.
  void Decode() {
    low += range * cumLow;
    range *= cumHigh - cumLow;
  }
  // Most symbols leave nothing to shift: that test stays inline.
  void Normalize() {
    if ((low ^ (low + range)) >= kRangeTop && range >= kRangeBottom) return;
    NormalizeLoop();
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
