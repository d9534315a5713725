// HeaderBuffer: the bytes of one block header while it is read, and the
// getters that hand out its fields.
//
// A header is read in at most two reads (the 7 common bytes, then the rest),
// and a damaged header may be shorter than it claims. The getters therefore
// never fail and never read past what was filled: a field that does not lie
// wholly within the bytes read reads as zero and leaves the cursor where it
// was, so every later field of a cut header reads as zero too.
#pragma once

#include <stdint.h>

#include "core/growable_array.h"

class FileHandle;

class HeaderBuffer {
 public:
  explicit HeaderBuffer(FileHandle *archive) : archive(archive), filled(0), cursor(0) {}

  // Reads up to n more bytes from the archive's current position and appends
  // them after the bytes already filled.
  void ReadFromArchive(uint32_t n);

  uint8_t GetByte();
  uint16_t GetUInt16();
  uint32_t GetUInt32();
  // n bytes into out and the cursor advanced; zeros and no advance when the
  // n-th byte lies beyond the bytes read.
  void GetBytes(void *out, uint32_t n);
  // Advances the cursor over n bytes when they were read (else leaves it).
  void Skip(uint32_t n);

  // CRC-32 register (no final inversion) over the bytes from offset 2 up to
  // the cursor (partial) or up to everything filled; 0xFFFFFFFF when at most
  // two bytes were read.
  uint32_t ComputeCrc(bool partial) const;

  GrowableArray<uint8_t> bytes;
  FileHandle *archive;
  uint32_t filled;  // bytes read so far
  uint32_t cursor;  // read position of the getters

 private:
  bool Holds(uint32_t n) const { return uint64_t(cursor) + n <= filled; }
};
