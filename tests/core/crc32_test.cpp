#include <gtest/gtest.h>
#include <string.h>

#include "core/crc32.h"

namespace {

uint32_t Crc(const void *data, uint32_t n) { return ~Crc32Update(0xFFFFFFFFu, data, n); }

TEST(Crc32, CheckValueAndTable) {
  EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32Table[1], 0x77073096u);
  EXPECT_EQ(Crc("", 0), 0u);
}

// The bulk loop must agree with the byte loop at every alignment and length.
TEST(Crc32, BulkLoopMatchesBytewise) {
  uint8_t buf[300];
  for (int i = 0; i < 300; i++) buf[i] = uint8_t(i * 131 + 7);
  for (uint32_t start = 0; start < 9; start++)
    for (uint32_t len = 0; len + start <= 300; len += 13) {
      uint32_t ref = 0xFFFFFFFFu;
      for (uint32_t i = 0; i < len; i++) ref = Crc32Update(ref, buf + start + i, 1);
      EXPECT_EQ(Crc32Update(0xFFFFFFFFu, buf + start, len), ref) << start << " " << len;
    }
}

// Long runs (the 64-, 128- and 256-byte folding paths where the processor has
// them: from 64, 256 and 512 bytes, the tails of 16-byte blocks and single
// bytes after them) agree with single bytes, from any running value.
TEST(Crc32, LongRunsMatchBytewise) {
  static uint8_t buf[70000];
  uint32_t x = 99;
  for (uint8_t &b : buf) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  for (uint32_t len : {64u, 80u, 127u, 128u, 255u, 256u, 271u, 383u, 384u, 400u, 511u, 512u, 528u, 767u,
                       1000u, 4099u, 65536u, 69990u}) {
    for (uint32_t start : {0u, 3u, 8u}) {
      uint32_t seed = len * 2654435761u + start;
      uint32_t ref = seed;
      for (uint32_t i = 0; i < len; i++) ref = Crc32Update(ref, buf + start + i, 1);
      EXPECT_EQ(Crc32Update(seed, buf + start, len), ref) << start << " " << len;
    }
  }
}

}  // namespace
