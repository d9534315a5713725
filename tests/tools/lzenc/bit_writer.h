// Most-significant-bit-first bit writer for the test encoders and for
// hand-built decoder inputs: Put(value, n) appends the low n bits of value,
// its highest bit first; AlignToByte pads with zero bits.
#pragma once

#include <stdint.h>

#include <vector>

namespace lzenc {

class BitWriter {
 public:
  // count <= 32.
  void Put(uint32_t value, uint32_t count) {
    if (count == 0) return;
    uint64_t v = count == 32 ? value : (value & ((1u << count) - 1));
    acc_ = (acc_ << count) | v;
    pending_ += count;
    while (pending_ >= 8) {
      pending_ -= 8;
      bytes_.push_back((uint8_t)(acc_ >> pending_));
    }
  }
  void PutBit(uint32_t bit) { Put(bit & 1, 1); }
  void AlignToByte() {
    if (pending_ > 0) Put(0, 8 - pending_);
  }
  void PutByte(uint8_t b) {
    AlignToByte();
    bytes_.push_back(b);
  }
  uint64_t BitCount() const { return bytes_.size() * 8 + pending_; }
  // The bytes so far, a partial last byte padded with zero bits.
  std::vector<uint8_t> Take() {
    AlignToByte();
    std::vector<uint8_t> out;
    out.swap(bytes_);
    acc_ = 0;
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;      // low `pending_` bits are not yet in bytes_
  uint32_t pending_ = 0;  // 0..7 between calls
};

}  // namespace lzenc
