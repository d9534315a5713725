// CRC-32 with a table built on first use, plus a slicing-by-8 inner loop: the
// CRC of every unpacked byte is taken, so it sits on the extraction's hot path.
#include "core/crc32.h"

#include <string.h>

uint32_t crc32Table[256];
// Eight-way tables for the bulk loop; row 0 is crc32Table.
static uint32_t crc32Slice[8][256];

void Crc32BuildTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc32Table[i] = c;
    crc32Slice[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int s = 1; s < 8; s++)
      crc32Slice[s][i] = (crc32Slice[s - 1][i] >> 8) ^ crc32Slice[0][crc32Slice[s - 1][i] & 0xFF];
}

uint32_t Crc32Update(uint32_t crc, const void *data, uint32_t length) {
  if (crc32Table[1] == 0)
    Crc32BuildTable();
  const uint8_t *p = static_cast<const uint8_t *>(data);
  for (; length > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; length--)
    crc = crc32Table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  for (; length >= 8; length -= 8, p += 8) {
    uint32_t lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    lo ^= crc;  // little-endian host (x86)
    crc = crc32Slice[7][lo & 0xFF] ^ crc32Slice[6][(lo >> 8) & 0xFF] ^
          crc32Slice[5][(lo >> 16) & 0xFF] ^ crc32Slice[4][lo >> 24] ^
          crc32Slice[3][hi & 0xFF] ^ crc32Slice[2][(hi >> 8) & 0xFF] ^
          crc32Slice[1][(hi >> 16) & 0xFF] ^ crc32Slice[0][hi >> 24];
  }
  for (; length > 0; length--)
    crc = crc32Table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}
