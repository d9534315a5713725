// PPM blocks inside the LZ stream. A block start with its first bit set hands
// the input to the PPM model; each step then decodes bytes until an escape
// code (literal escape byte, match, run, filter record, new block, end of
// entry) or until the window room or the input margin runs low.
//
// The model reads its bytes through NextInputByte, which refills on its own;
// past the end of the input it yields zeros and advances the read position,
// so the main loop's refill test stops a stream that ran out.
#include "unpack/decompressor.h"

// Escape codes after the escape byte.
enum : int32_t {
  kPpmNewBlock = 0,
  kPpmEndOfEntry = 2,
  kPpmFilterRecord = 3,
  kPpmMatch = 4,
  kPpmRun = 5,
};

// Only a byte taken can move the read position past refillMark: the literal
// loop learns of it here instead of testing after every literal.
static int32_t PpmInputByte(void *owner) {
  Decompressor *d = static_cast<Decompressor *>(owner);
  int32_t b = d->NextInputByte();
  if (d->input.bytePos > d->refillMark) d->ppmLiteralEnd = d->window;
  return b;
}

// Entry: the input is byte-aligned at the flags byte (bit 7 set, not consumed).
bool Decompressor::StartPpmBlock() {
  return ppmModel.StartBlock(PpmByteSource{&PpmInputByte, this}, ppmEscapeChar);
}

int32_t Decompressor::DecodePpmByte() {
  int32_t c = ppmModel.DecodeByte();
  if (c == -1) {
    ppmModel.ResetToMinimal();
    blockType = kLzBlock;
  }
  return c;
}

// Entry: a PPM block; WindowRoom() >= kMaxStepOutput (a match writes at most
// kMaxPpmMatch); windowPos inside the window. Literals go on while a whole
// step still fits, the window's end is not reached (the next step goes on
// from its start) and the read position is at or before refillMark; false
// stops the entry.
bool Decompressor::DecodePpmStep() {
  uint32_t count = WindowRoom() - kMaxStepOutput + 1;
  if (count > kWindowSize - windowPos) count = kWindowSize - windowPos;
  uint8_t *out = window + windowPos;
  ppmLiteralEnd = input.bytePos > refillMark ? window : out + count;
  const int32_t escapeChar = ppmEscapeChar;
  // The range state and the next context stay in registers from byte to byte.
  PpmFrame frame = ppmModel.LoadFrame();
  for (;;) {
    int32_t b = ppmModel.DecodeByte(frame);
    if (b == -1) {
      windowPos = (uint32_t)(out - window);
      ppmModel.ResetToMinimal();
      blockType = kLzBlock;
      return false;
    }
    if (b != escapeChar) {
      *out++ = (uint8_t)b;
      if (out >= ppmLiteralEnd) {
        windowPos = (uint32_t)(out - window) & kWindowMask;
        ppmModel.StoreFrame(frame);
        return true;
      }
      continue;
    }
    windowPos = (uint32_t)(out - window);
    ppmModel.StoreFrame(frame);
    int32_t code = DecodePpmByte();
    switch (code) {
      case -1:
      case kPpmEndOfEntry:
        return false;
      case kPpmNewBlock:
        return ReadBlockTables();
      case kPpmFilterRecord:
        return ReadFilterFromPpm();
      case kPpmMatch: {
        uint32_t distance = 0;
        for (int i = 0; i < 3; i++) {
          int32_t d = DecodePpmByte();
          if (d == -1) return false;
          distance = (distance << 8) | (uint32_t)d;
        }
        int32_t length = DecodePpmByte();
        if (length == -1) return false;
        CopyMatch((uint32_t)length + 32, distance + 2);
        return true;
      }
      case kPpmRun: {
        int32_t length = DecodePpmByte();
        if (length == -1) return false;
        CopyMatch((uint32_t)length + 4, 1);
        return true;
      }
      default:  // 1 and every unused code: the escape byte itself
        window[windowPos] = (uint8_t)ppmEscapeChar;
        windowPos = (windowPos + 1) & kWindowMask;
        return true;
    }
  }
}
