// Filter records and the window flush.
//
// The flush writes the unflushed window span through the expected-size clamp,
// in two pieces when it wraps past the window end. This is also where queued
// filter applications will run over their blocks before those are written;
// until the filter machine is part of the decoder, a filter record is refused,
// which stops the entry (its CRC test then fails), and there is never a queue.
#include "unpack/decompressor.h"

bool Decompressor::ReadFilterFromLz() { return false; }

bool Decompressor::ReadFilterFromPpm() { return false; }

void Decompressor::ResetFilters() {}

void Decompressor::FlushWindow() {
  WriteWindowSpan(flushedPos, windowPos);
  flushedPos = windowPos;
}

void Decompressor::WriteWindowSpan(uint32_t start, uint32_t end) {
  if (end < start) {
    WriteOutput(window + start, kWindowSize - start);
    WriteOutput(window, end);
  } else {
    WriteOutput(window + start, end - start);
  }
}
