// A decoder in the state of a just-allocated one, for fuzz and round-trip
// cases that reuse one decoder (allocating the 4 MB window per case would
// dominate their time): the first call makes it, every call clears the
// window, the entry state, the low-distance repeat and the PPM model.
#pragma once

#include <string.h>

#include "unpack/decompressor.h"

inline Decompressor *FreshDecoder(Decompressor *&dec, PackedDataIO &io) {
  if (dec == nullptr) {
    dec = new Decompressor(&io);
    dec->AllocateWindow();
  }
  memset(dec->window, 0, kWindowSize);
  dec->ResetState(false);
  dec->prevLowDistance = 0;
  dec->lowDistanceRepeats = 0;
  dec->ppmModel.allocator.Release();  // no model to continue, as after construction
  return dec;
}
