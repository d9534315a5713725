// Most-significant-bit-first input over a fixed 32 KB buffer.
//
// The same reader serves the decoder's packed input, its filter-record input
// and the filter machine's code input; each owner fills the buffer and keeps
// the read position where a look stays inside it. There is no bit
// accumulator: a look assembles the bytes at the read position, so an owner
// may move or refill the buffer between looks without telling the reader.
//
// The buffer is larger than the 32,768 bytes of input it ever holds. Damaged
// input can carry the read position a few dozen bytes past the last valid
// byte before an owner notices at its next margin test (at most 22 for a
// block start's pre-code, 12 for one iteration of the decoder's hot loop);
// the slack keeps every look, including the hot loop's 8-byte loads up to 16
// bytes ahead of the read position, inside the allocation.
#pragma once

#include <stdint.h>

class BitReader {
 public:
  // Bytes of input a buffer holds at most.
  static const int32_t kInputCapacity = 32768;
  // Readable bytes past the input: the owners stop at most kMaxOverrun bytes
  // past their last valid byte, and a look reads at most 16 bytes from there.
  static const int32_t kMaxOverrun = 48;
  static const int32_t kBufferSize = kInputCapacity + kMaxOverrun + 16;

  BitReader();
  ~BitReader();
  BitReader(const BitReader &) = delete;
  BitReader &operator=(const BitReader &) = delete;

  // The next 16 bits, the first as the most significant; nothing moves.
  uint32_t Peek16() const {
    const uint8_t *p = buffer + bytePos;
    uint32_t v = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    return (v >> (8 - bitPos)) & 0xFFFF;
  }

  // Advances by n bits.
  void Skip(uint32_t n) {
    bitPos += n;
    bytePos += (int32_t)(bitPos >> 3);
    bitPos &= 7;
  }

  // An n-bit number, 1 <= n <= 16.
  uint32_t ReadBits(uint32_t n) {
    uint32_t v = Peek16() >> (16 - n);
    Skip(n);
    return v;
  }

  // Skips to the next byte boundary.
  void AlignToByte() {
    if (bitPos != 0) {
      bitPos = 0;
      bytePos++;
    }
  }

  int32_t bytePos;  // byte that holds the next bit
  uint32_t bitPos;  // 0..7: bits of that byte already consumed, from the top
  uint8_t *buffer;  // kBufferSize bytes, zero-filled at construction
};
