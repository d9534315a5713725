// Filter codes for the test encoder, and an MSB-first bit writer for codes
// and filter records built by hand.
//
// The decoder knows a standard filter only by the length and CRC-32 of its
// code, so the test codes here are made to have exactly that length and CRC
// (and a valid check byte): CRC-32 is affine over GF(2), so after filling
// the code with arbitrary bytes we solve for a few bytes that give the wanted
// CRC and check byte. No code bytes come from anywhere else.
#pragma once

#include <stdint.h>

#include <vector>

namespace filterenc {

// Standard filter types as the record's code selects them.
enum FilterKind {
  kX86Call = 1,
  kX86CallJump = 2,
  kIa64 = 3,
  kRgb = 4,
  kAudio = 5,
  kDelta = 6,
  kEscape = 7,
};

uint32_t CodeCrc(const std::vector<uint8_t> &code);

// A code of `length` bytes (at least 8) whose byte 0 is the XOR of the
// others and whose CRC-32 is `crc`; `seed` varies the filler bytes.
std::vector<uint8_t> MakeCodeWithCrc(uint32_t length, uint32_t crc, uint32_t seed);

// The code the decoder recognises as standard filter `kind` (1..7).
std::vector<uint8_t> StandardFilterCode(int kind);
uint32_t StandardFilterCodeLength(int kind);
uint32_t StandardFilterCodeCrc(int kind);

// Bits most significant first, as filter codes and records are read.
class BitWriter {
 public:
  void Bits(uint32_t value, uint32_t count);  // count 0..32
  // The machine's variable-length number in its shortest form.
  void Number(uint32_t value);
  // The same value in a chosen form: 0 = 4 bits, 1 = 8 bits, 2 = negative
  // byte (value >= 0xFFFFFF00), 3 = 16 bits, 4 = 32 bits.
  void NumberForm(uint32_t value, int form);
  void Byte(uint8_t value) { Bits(value, 8); }
  uint64_t BitCount() const { return bitCount_; }
  // The bytes so far, the last one padded with zero bits.
  const std::vector<uint8_t> &Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bitCount_ = 0;
};

}  // namespace filterenc
