// A memory-only data channel for the decoder, in place of the product's
// PackedDataIO implementation (which reads the archive file): the packed
// bytes come from one memory block, handed over in chunks of a chosen size
// (or of sizes that vary from read to read, as a pipe's do), and unpacked
// bytes go to a memory buffer (TargetMemoryBuffer) or are collected in
// memoryPackedSink.
//
// Linked into the native fuzz build and into the decoder's unit tests; the
// object file takes the place of unpack/packed_data_io.cpp, so it defines
// every function that file defines.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "unpack/packed_data_io.h"

struct MemoryPackedSource {
  const uint8_t *data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  uint32_t chunk = 0;        // largest read handed over; 0: whatever is asked
  uint32_t vary = 0;         // nonzero (a seed): each read hands over 1 .. chunk bytes
  int32_t failAfterReads = -1;  // >= 0: that many reads succeed, then -1
  int32_t reads = 0;
};

extern MemoryPackedSource memoryPackedSource;
// Unpacked bytes of file output (not in test mode).
extern std::vector<uint8_t> memoryPackedSink;

// Prepares io for one entry over data: fresh counters and CRCs, packedLeft =
// size, output collected in memoryPackedSink (which is cleared).
void BindMemoryPackedInput(PackedDataIO &io, const uint8_t *data, size_t size, uint32_t chunk);
