// PPM blocks inside the LZ stream. A block start with its first bit set hands
// the input to the PPM model; each step then decodes one byte or one escape
// code (literal, match, run, filter record, new block, end of entry).
//
// Until the PPM model is part of the decoder, a PPM block start is refused,
// which stops the entry (its CRC test then fails). The block type stays PPM,
// so a following solid entry that inherits usable tables stops at its first
// step as well.
#include "unpack/decompressor.h"

bool Decompressor::StartPpmBlock() { return false; }

bool Decompressor::DecodePpmStep() { return false; }

int32_t Decompressor::DecodePpmByte() {
  blockType = kLzBlock;
  return -1;
}
