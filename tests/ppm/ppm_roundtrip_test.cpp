// PPM blocks written by the test encoder (tests/tools/ppmenc) and read back
// by the model alone: orders from 2 to 64, memory sizes that force restarts,
// several blocks with kept and new models, a new escape byte, and damaged
// data that must fail or decode wrongly but never read outside the heap.
// Escape codes are left to the decoder tests; here they are only framing.
#include <gtest/gtest.h>

#include <vector>

#include "ppmenc/ppm_encoder.h"
#include "unpack/ppm/ppm_model.h"

namespace {

struct ByteFeed {
  const std::vector<uint8_t> *bytes;
  size_t pos = 0;
  static int32_t Next(void *owner) {
    ByteFeed *f = static_cast<ByteFeed *>(owner);
    return f->pos < f->bytes->size() ? (*f->bytes)[f->pos++] : 0;
  }
  PpmByteSource Source() { return PpmByteSource{&ByteFeed::Next, this}; }
};

// Text-like data: words from a small vocabulary with some random bytes.
std::vector<uint8_t> MakeText(size_t size, uint32_t seed) {
  static const char *const words[] = {"the ",   "quick ", "brown ", "fox ",    "jumps ", "over ",
                                      "lazy ",  "dog ",   "\r\n",   "archive ", "model ", "0x1F, "};
  std::vector<uint8_t> data;
  uint32_t r = seed;
  while (data.size() < size) {
    r = r * 1103515245u + 12345u;
    if ((r >> 16) % 40 == 0) {
      data.push_back((uint8_t)(r >> 8));
      continue;
    }
    for (const char *w = words[(r >> 16) % 12]; *w && data.size() < size; w++) data.push_back((uint8_t)*w);
  }
  return data;
}

std::vector<uint8_t> MakeRandom(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t r = seed;
  for (auto &b : data) {
    r = r * 1664525u + 1013904223u;
    b = (uint8_t)(r >> 24);
  }
  return data;
}

// Reads one block's bytes up to escape code 0 or 2; literal escape bytes
// (code 1) are data. Counts model restarts (the text area emptied).
struct BlockReader {
  PpmModel model;
  int32_t escape = 2;
  int restarts = 0;

  // Returns the terminating code, -1 for damage, -2 past limit bytes.
  int32_t ReadBlock(ByteFeed &feed, std::vector<uint8_t> &out, size_t limit = 1u << 30) {
    if (!model.StartBlock(feed.Source(), escape)) return -1;
    for (;;) {
      if (out.size() > limit) return -2;
      uint32_t textBefore = model.allocator.textEnd;
      int32_t b = model.DecodeByte();
      if (b < 0) return -1;
      if (model.allocator.textEnd + 1 < textBefore) restarts++;
      if (b != escape) {
        out.push_back((uint8_t)b);
        continue;
      }
      int32_t code = model.DecodeByte();
      if (code < 0 || code == 0 || code == 2) return code;
      out.push_back((uint8_t)escape);
    }
  }
};

struct RoundTripCase {
  int32_t order;
  uint32_t megabytes;
  bool random;
  size_t size;
  bool expectRestarts;
};

class PpmRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PpmRoundTrip, DecodesWhatWasEncoded) {
  const RoundTripCase &t = GetParam();
  std::vector<uint8_t> data = t.random ? MakeRandom(t.size, 7) : MakeText(t.size, (uint32_t)t.order);
  std::vector<uint8_t> packed;
  PpmEncoder encoder(&packed);
  ASSERT_TRUE(encoder.StartBlock(true, t.order, t.megabytes, -1));
  for (uint8_t b : data) ASSERT_TRUE(encoder.Literal(b));
  ASSERT_TRUE(encoder.EndEntry());

  BlockReader reader;
  ByteFeed feed{&packed};
  std::vector<uint8_t> out;
  EXPECT_EQ(2, reader.ReadBlock(feed, out));
  EXPECT_EQ(packed.size(), feed.pos);  // the decoder takes exactly the block
  ASSERT_EQ(data.size(), out.size());
  EXPECT_TRUE(data == out);
  if (t.expectRestarts) EXPECT_GT(reader.restarts, 0);
  else EXPECT_EQ(0, reader.restarts);
}

INSTANTIATE_TEST_SUITE_P(
    OrdersAndMemory, PpmRoundTrip,
    ::testing::Values(RoundTripCase{2, 1, false, 200000, false}, RoundTripCase{3, 16, true, 100000, false},
                      RoundTripCase{6, 16, false, 300000, false}, RoundTripCase{8, 4, false, 300000, false},
                      RoundTripCase{16, 4, false, 200000, false}, RoundTripCase{19, 8, false, 100000, false},
                      RoundTripCase{64, 48, false, 300000, false},
                      // 1 MB runs out: restarts in the middle of the data.
                      RoundTripCase{6, 1, true, 1500000, true}, RoundTripCase{64, 1, false, 1500000, true},
                      RoundTripCase{2, 1, true, 700000, true}));

TEST(PpmBlocks, KeptModelNewModelAndNewEscapeByte) {
  std::vector<uint8_t> a = MakeText(50000, 1), b = MakeText(30000, 2), c = MakeRandom(20000, 3);
  std::vector<uint8_t> packed;
  PpmEncoder encoder(&packed);
  ASSERT_TRUE(encoder.StartBlock(true, 5, 2, -1));
  for (uint8_t x : a) ASSERT_TRUE(encoder.Literal(x));
  ASSERT_TRUE(encoder.EndBlock());
  ASSERT_TRUE(encoder.StartBlock(false, 0, 0, 'e'));  // kept model, 'e' escapes now
  for (uint8_t x : b) ASSERT_TRUE(encoder.Literal(x));
  ASSERT_TRUE(encoder.EndBlock());
  ASSERT_TRUE(encoder.StartBlock(true, 22, 3, -1));  // a new model, same escape byte
  for (uint8_t x : c) ASSERT_TRUE(encoder.Literal(x));
  ASSERT_TRUE(encoder.EndEntry());

  BlockReader reader;
  ByteFeed feed{&packed};
  std::vector<uint8_t> out1, out2, out3;
  EXPECT_EQ(0, reader.ReadBlock(feed, out1));
  EXPECT_EQ(0, reader.ReadBlock(feed, out2));
  EXPECT_EQ('e', reader.escape);
  EXPECT_EQ(2, reader.ReadBlock(feed, out3));
  EXPECT_EQ(22, reader.model.orderLimit);
  EXPECT_TRUE(a == out1);
  EXPECT_TRUE(b == out2);
  EXPECT_TRUE(c == out3);
  EXPECT_EQ(packed.size(), feed.pos);
}

// Damaged blocks: every outcome is allowed except reading outside the heap
// (the sanitizer build and the heap-checking allocator catch that) or hanging.
TEST(PpmBlocks, DamagedDataFailsOrDecodesWrongly) {
  std::vector<uint8_t> data = MakeText(20000, 9);
  std::vector<uint8_t> packed;
  PpmEncoder encoder(&packed);
  ASSERT_TRUE(encoder.StartBlock(true, 8, 1, -1));
  for (uint8_t x : data) ASSERT_TRUE(encoder.Literal(x));
  ASSERT_TRUE(encoder.EndEntry());

  uint32_t r = 99;
  int failures = 0;
  for (int trial = 0; trial < 60; trial++) {
    std::vector<uint8_t> damaged = packed;
    for (int k = 0; k < 1 + trial % 4; k++) {
      r = r * 1103515245u + 12345u;
      size_t at = 6 + (r >> 8) % (damaged.size() - 6);
      damaged[at] ^= (uint8_t)(1 + (r >> 24) % 255);
    }
    BlockReader reader;
    ByteFeed feed{&damaged};
    std::vector<uint8_t> out;
    int32_t code = 0;
    // The feed yields zeros past its end, so bound the bytes read.
    for (int block = 0; block < 4 && code == 0; block++) {
      code = reader.ReadBlock(feed, out, 2 * data.size());
    }
    if (code < 0 || out != data) failures++;
  }
  EXPECT_GT(failures, 50);
}

}  // namespace
