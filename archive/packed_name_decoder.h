// PackedNameDecoder: the packed Unicode form of a file name.
//
// A file header may store a narrow (OEM) name, a zero byte, and then a compact
// description of the wide name that reuses the narrow bytes: a high byte for
// a whole code page, then opcode bytes of four 2-bit opcodes (top bits first)
// with operands after each opcode byte:
//   0 nn        one character 0x00nn
//   1 nn        highByte * 256 + nn
//   2 lo hi     one character given whole
//   3 c         c + 2 narrow bytes (as 0x00nn), taken by output position
//   3 c|80 d    (c & 0x7F) + 2 characters highByte * 256 + (narrow + d)
// Operands at or beyond the packed length read as 0.
#pragma once

#include <stdint.h>

class PackedNameDecoder {
 public:
  PackedNameDecoder() : opcodeByte(0), opcodeBitsLeft(0) {}

  // narrowField: the name field from its first byte (at least outSize bytes
  // must be readable, zero-padded: the run opcodes index it by output
  // position). Writes at most outSize characters, terminator included.
  void Decode(const uint8_t *narrowField, const uint8_t *packed, uint32_t packedLength,
              wchar_t *out, uint32_t outSize);

  uint8_t opcodeByte;
  int32_t opcodeBitsLeft;
};
