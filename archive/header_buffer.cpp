// HeaderBuffer: reads one block header and hands out its fields (see
// header_buffer.h). All comparisons are unsigned and made in 64 bits, so a
// cursor near the end of the bytes can never wrap past the bound.
#include "archive/header_buffer.h"

#include <string.h>

#include "core/crc32.h"
#include "fileio/file_handle.h"

void HeaderBuffer::ReadFromArchive(uint32_t n) {
  if (n == 0) return;
  // The array may already be longer than `filled` after a short read; the new
  // bytes go right after the filled ones, and Grow keeps room for all n.
  bytes.Grow(n);
  int32_t got = archive->Read(bytes.data + filled, n);
  if (got > 0) filled += uint32_t(got);
}

uint8_t HeaderBuffer::GetByte() {
  if (!Holds(1)) return 0;
  return bytes.data[cursor++];
}

uint16_t HeaderBuffer::GetUInt16() {
  if (!Holds(2)) return 0;
  const uint8_t *p = bytes.data + cursor;
  cursor += 2;
  return uint16_t(p[0] | (p[1] << 8));
}

uint32_t HeaderBuffer::GetUInt32() {
  if (!Holds(4)) return 0;
  const uint8_t *p = bytes.data + cursor;
  cursor += 4;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void HeaderBuffer::GetBytes(void *out, uint32_t n) {
  if (!Holds(n)) {
    memset(out, 0, n);
    return;
  }
  if (n != 0) memcpy(out, bytes.data + cursor, n);
  cursor += n;
}

void HeaderBuffer::Skip(uint32_t n) {
  if (Holds(n)) cursor += n;
}

uint32_t HeaderBuffer::ComputeCrc(bool partial) const {
  uint32_t end = partial ? cursor : filled;
  if (filled <= 2 || end <= 2) return 0xFFFFFFFF;
  return Crc32Update(0xFFFFFFFF, bytes.data + 2, end - 2);
}
