// Test filter codes of a given length and CRC-32, and the bit writer.
//
// Solving for the bytes: let f(code) be the 40-bit value (CRC-32 xor wanted
// CRC, check byte xor XOR of the rest). For a fixed length f is affine, so
// flipping bit b of the code changes f by a fixed vector L_b. With 48 free
// bits (the last six bytes) we eliminate over GF(2) to find a set of bits
// whose vectors sum to f(filler), and flip them.
#include "filterenc/filter_programs.h"

#include <stdlib.h>

namespace filterenc {
namespace {

struct Signature {
  uint32_t length;
  uint32_t crc;
};

// Lengths and CRC-32 values of the seven standard filter codes.
const Signature kSignatures[8] = {
    {0, 0},           {53, 0xAD576887u}, {57, 0x3CD7E57Eu}, {120, 0x3769893Fu},
    {149, 0x1C2C5DC8u}, {216, 0xBC85E701u}, {29, 0x0E06077Du}, {40, 0x46B9C560u},
};

uint64_t Residual(const std::vector<uint8_t> &code, uint32_t wanted) {
  uint8_t check = 0;
  for (size_t i = 1; i < code.size(); i++)
    check ^= code[i];
  uint64_t crcPart = CodeCrc(code) ^ wanted;
  return crcPart | (static_cast<uint64_t>(check ^ code[0]) << 32);
}

}  // namespace

// Bitwise CRC-32 (reflected 0xEDB88320), kept apart from the engine's table
// so a fault there cannot hide in the test codes.
uint32_t CodeCrc(const std::vector<uint8_t> &code) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : code) {
    crc ^= b;
    for (int k = 0; k < 8; k++)
      crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> MakeCodeWithCrc(uint32_t length, uint32_t crc, uint32_t seed) {
  if (length < 8)
    abort();
  std::vector<uint8_t> code(length);
  uint32_t x = seed * 2654435761u + 12345;
  for (uint32_t i = 0; i < length; i++) {
    x = x * 1103515245u + 12345;
    code[i] = static_cast<uint8_t>(x >> 16);
  }
  const int kFree = 48;
  const uint32_t firstFree = length - 6;
  uint64_t base = Residual(code, crc);
  // Column b: effect of flipping free bit b; rows kept as (vector, bit set).
  uint64_t vec[kFree];
  uint64_t combo[kFree];
  for (int b = 0; b < kFree; b++) {
    std::vector<uint8_t> flipped = code;
    flipped[firstFree + b / 8] ^= static_cast<uint8_t>(1u << (b % 8));
    vec[b] = Residual(flipped, crc) ^ base;
    combo[b] = 1ull << b;
  }
  // Gaussian elimination: express `base` as a sum of columns.
  uint64_t target = base, chosen = 0;
  int rank = 0;
  for (int bit = 0; bit < 40; bit++) {
    int pivot = -1;
    for (int r = rank; r < kFree; r++)
      if (vec[r] >> bit & 1) {
        pivot = r;
        break;
      }
    if (pivot < 0)
      continue;
    uint64_t tv = vec[pivot], tc = combo[pivot];
    vec[pivot] = vec[rank];
    combo[pivot] = combo[rank];
    vec[rank] = tv;
    combo[rank] = tc;
    for (int r = 0; r < kFree; r++)
      if (r != rank && (vec[r] >> bit & 1)) {
        vec[r] ^= vec[rank];
        combo[r] ^= combo[rank];
      }
    if (target >> bit & 1) {
      target ^= vec[rank];
      chosen ^= combo[rank];
    }
    rank++;
  }
  if (target != 0)
    abort();
  for (int b = 0; b < kFree; b++)
    if (chosen >> b & 1)
      code[firstFree + b / 8] ^= static_cast<uint8_t>(1u << (b % 8));
  if (Residual(code, crc) != 0)
    abort();
  return code;
}

std::vector<uint8_t> StandardFilterCode(int kind) {
  if (kind < 1 || kind > 7)
    abort();
  return MakeCodeWithCrc(kSignatures[kind].length, kSignatures[kind].crc, static_cast<uint32_t>(kind));
}

uint32_t StandardFilterCodeLength(int kind) { return kSignatures[kind].length; }
uint32_t StandardFilterCodeCrc(int kind) { return kSignatures[kind].crc; }

void BitWriter::Bits(uint32_t value, uint32_t count) {
  for (uint32_t k = count; k-- > 0;) {
    if (bitCount_ % 8 == 0)
      bytes_.push_back(0);
    if (value >> k & 1)
      bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
    bitCount_++;
  }
}

void BitWriter::Number(uint32_t value) {
  if (value < 16)
    NumberForm(value, 0);
  else if (value < 256)
    NumberForm(value, 1);
  else if (value >= 0xFFFFFF00u)
    NumberForm(value, 2);
  else if (value < 65536)
    NumberForm(value, 3);
  else
    NumberForm(value, 4);
}

void BitWriter::NumberForm(uint32_t value, int form) {
  switch (form) {
    case 0:
      Bits(0, 2);
      Bits(value, 4);
      break;
    case 1:
      Bits(1, 2);
      Bits(value, 8);
      break;
    case 2:
      Bits(1, 2);
      Bits(0, 4);
      Bits(value & 0xFF, 8);
      break;
    case 3:
      Bits(2, 2);
      Bits(value, 16);
      break;
    default:
      Bits(3, 2);
      Bits(value, 32);
      break;
  }
}

}  // namespace filterenc
