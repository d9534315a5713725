// The match copy against a byte-by-byte copy over a table of positions,
// distances and lengths: near the window start and end (spans that wrap),
// overlapping distances below each chunk width, the whole window, and the
// distances beyond it that PPM matches can send.
#include <gtest/gtest.h>
#include <string.h>

#include "lz_test_support.h"

namespace {

TEST(CopyMatch, EqualsByteByByteCopy) {
  DecodeHarness h;
  Decompressor &d = *h.dec;
  for (uint32_t i = 0; i < kWindowSize; i++) d.window[i] = (uint8_t)(i * 131 + (i >> 11));
  std::vector<uint8_t> reference(d.window, d.window + kWindowSize);
  const uint32_t positions[] = {0, 3, 100, 5000, kWindowSize - 300, kWindowSize - 10, kWindowSize - 1};
  const uint32_t distances[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 300,
                                kWindowSize - 5, kWindowSize - 1, kWindowSize, kWindowSize + 5, 16777217};
  const uint32_t lengths[] = {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 33, 260, 287};
  for (uint32_t pos : positions)
    for (uint32_t dist : distances)
      for (uint32_t len : lengths) {
        d.windowPos = pos;
        d.CopyMatch(len, dist);
        uint32_t p = pos, s = (pos - dist) & kWindowMask;
        for (uint32_t i = 0; i < len; i++) {
          reference[p] = reference[s];
          p = (p + 1) & kWindowMask;
          s = (s + 1) & kWindowMask;
        }
        ASSERT_EQ((pos + len) & kWindowMask, d.windowPos);
        // Compare the span and 32 bytes on each side.
        for (uint32_t i = 0; i < len + 64; i++) {
          uint32_t at = (pos - 32 + i) & kWindowMask;
          ASSERT_EQ(reference[at], d.window[at]) << "pos " << pos << " dist " << dist << " len " << len;
        }
      }
}

}  // namespace
