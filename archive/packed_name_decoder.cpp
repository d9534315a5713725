// PackedNameDecoder (see packed_name_decoder.h).
//
// Bounds: the output index stays below outSize at every store (the loop tests
// it before each opcode, the runs before each character), and the narrow field
// is read only at output positions, so below outSize as well.
#include "archive/packed_name_decoder.h"

void PackedNameDecoder::Decode(const uint8_t *narrowField, const uint8_t *packed,
                               uint32_t packedLength, wchar_t *out, uint32_t outSize) {
  if (outSize == 0) return;
  uint32_t p = 0;
  auto next = [&]() -> uint8_t { return p < packedLength ? packed[p++] : (p++, uint8_t(0)); };
  uint8_t highByte = next();
  uint32_t i = 0;
  opcodeBitsLeft = 0;
  while (p < packedLength) {
    if (i >= outSize) {
      out[outSize - 1] = 0;
      return;
    }
    if (opcodeBitsLeft == 0) {
      opcodeByte = next();
      opcodeBitsLeft = 8;
    }
    switch (opcodeByte >> 6) {
      case 0:
        out[i++] = wchar_t(next());
        break;
      case 1:
        out[i++] = wchar_t(highByte * 256 + next());
        break;
      case 2: {
        uint8_t lo = next();
        uint8_t hi = next();
        out[i++] = wchar_t(lo + 256 * hi);
        break;
      }
      default: {
        uint8_t c = next();
        if (c & 0x80) {
          uint8_t d = next();
          for (uint32_t n = (c & 0x7Fu) + 2; n > 0 && i < outSize; n--, i++)
            out[i] = wchar_t(highByte * 256 + uint8_t(narrowField[i] + d));
        } else {
          for (uint32_t n = c + 2u; n > 0 && i < outSize; n--, i++) out[i] = wchar_t(narrowField[i]);
        }
        break;
      }
    }
    opcodeByte = uint8_t(opcodeByte << 2);
    opcodeBitsLeft -= 2;
  }
  if (i > outSize - 1) i = outSize - 1;
  out[i] = 0;
}
