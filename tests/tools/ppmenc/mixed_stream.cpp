// Test tool: streams that switch between flat-table LZ blocks and PPM blocks
// (see mixed_stream.h). The LZ tables and codes are written from the format
// description; nothing is shared with the decoder.
#include "ppmenc/mixed_stream.h"

namespace {

// Length slot i starts at kLengthBases[i] (length minus 3) and carries kLengthBits[i] extra bits;
// length 50 gives 47, slot 17 (base 40), extra 7 in 3 bits, main symbol 288.
const uint32_t kLengthBases[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                   24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint32_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint32_t kDistanceCodeCounts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};

struct DistanceTable {
  uint32_t base[60], bits[60];
  // Each code's base is the previous base plus 2^bits, so distance 100 (x = 99) lands on code 13,
  // base 96, with 5 extra bits.
  DistanceTable() {
    uint32_t code = 0, next = 0;
    for (uint32_t k = 0; k < 19; k++)
      for (uint32_t i = 0; i < kDistanceCodeCounts[k]; i++, code++) {
        base[code] = next;
        bits[code] = k;
        next += 1u << k;
      }
  }
};
const DistanceTable kDistances;

}  // namespace

// The PPM coder writes into ppmBytes_, and those bytes must reach the bit stream before any later
// LZ bits, so every LZ call flushes first.
void MixedStreamWriter::FlushPpm() {
  for (uint8_t b : ppmBytes_) bits_.Put(b, 8);
  ppmBytes_.clear();
}

void MixedStreamWriter::LzBlockStart() {
  FlushPpm();
  bits_.AlignToByte();
  bits_.PutBit(0);  // LZ
  bits_.PutBit(0);  // previous lengths cleared
  for (int i = 0; i < 20; i++) bits_.Put(5, 4);  // pre-code: 5 bits each, code = symbol
  // 404 lengths, each a 5-bit pre-code symbol: 299 main symbols at 9, 60 distance codes at 6, and
  // the other 45 at 5.
  for (uint32_t i = 0; i < 404; i++) bits_.Put(i < 299 ? 9 : i < 359 ? 6 : 5, 5);
}

bool MixedStreamWriter::LzMatch(uint32_t length, uint32_t distance) {
  if (length < 3 || length > 255 || distance == 0 || distance >= 0x2000) return false;
  FlushPpm();
  uint32_t l = length - 3, i = 27;
  while (kLengthBases[i] > l) i--;
  bits_.Put(271 + i, 9);
  bits_.Put(l - kLengthBases[i], kLengthBits[i]);
  uint32_t x = distance - 1, d = 59;
  while (kDistances.base[d] > x) d--;
  bits_.Put(d, 6);
  uint32_t extra = x - kDistances.base[d];
  // Codes 0-9 write all their extra bits; higher codes write the bits above the low 4 plainly and
  // the low 4 as a low-distance symbol.
  if (d <= 9) {
    bits_.Put(extra, kDistances.bits[d]);
  } else {
    if (kDistances.bits[d] > 4) bits_.Put(extra >> 4, kDistances.bits[d] - 4);
    bits_.Put(extra & 15, 5);  // low-distance symbol
  }
  return true;
}

void MixedStreamWriter::LzFilterRecord(const std::vector<uint8_t> &framed) {
  FlushPpm();
  bits_.Put(257, 9);
  for (uint8_t b : framed) bits_.Put(b, 8);
}

std::vector<uint8_t> MixedStreamWriter::Take() {
  FlushPpm();
  for (int i = 0; i < 4; i++) bits_.Put(0, 8);
  return bits_.Take();
}
