// PPM blocks through the whole decoder: every escape code, switches between
// PPM and LZ blocks in one entry, solid entries that keep the model, orders
// and memory sizes with restarts fed in awkward chunks, filter records in PPM
// blocks, and damaged or refused block starts. Streams come from the test
// encoders (tests/tools/ppmenc, filterenc); the decoder runs over the memory
// data channel of tests/fuzz.
#include <gtest/gtest.h>

#include <vector>

#include "filterenc/filter_forward.h"
#include "filterenc/filter_programs.h"
#include "filterenc/filter_records.h"
#include "lz_test_support.h"
#include "ppmenc/mixed_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, uint32_t seed) {
  static const char *const words[] = {"setup ", "install ", "folder ", "file ", "the ", "window\r\n",
                                      "data ",  "ppm ",     "model ",  "a ",    "of ",  "2.9 "};
  Bytes out;
  uint32_t r = seed;
  while (out.size() < size) {
    r = r * 1103515245u + 12345u;
    if ((r >> 16) % 23 == 0) {
      out.push_back((uint8_t)(r >> 5));
      continue;
    }
    for (const char *w = words[(r >> 16) % 12]; *w && out.size() < size; w++) out.push_back((uint8_t)*w);
  }
  return out;
}

void PpmLiterals(PpmEncoder &ppm, const Bytes &data, Bytes &expected) {
  for (uint8_t b : data) ASSERT_TRUE(ppm.Literal(b));
  expected.insert(expected.end(), data.begin(), data.end());
}

// Appends a byte-by-byte copy of length bytes from distance back.
void CopyExpected(Bytes &out, uint32_t length, uint32_t distance) {
  for (uint32_t i = 0; i < length; i++) out.push_back(distance <= out.size() ? out[out.size() - distance] : 0);
}

// --- escape codes ---

struct EscapeCase {
  const char *name;
  std::vector<uint8_t> codes;  // escape code and operand bytes, all PPM-coded
  uint32_t copyLength;         // expected match (0: none)
  uint32_t copyDistance;
  std::vector<uint8_t> literal;  // expected literal output of the code
};

TEST(PpmEscapeCodes, EachCodeDoesWhatItSays) {
  const EscapeCase cases[] = {
      {"escape byte itself", {1}, 0, 0, {2}},
      {"unused code 7 gives the escape byte, the 7 is lost", {7}, 0, 0, {2}},
      {"match, shortest and nearest", {4, 0, 0, 0, 0}, 32, 2, {}},
      {"match 287 from 1000", {4, 0, 0x03, 0xE6, 255}, 287, 1000, {}},
      {"match from past the decoded data", {4, 0, 0x40, 0, 40}, 72, 0x4002, {}},
      {"match distance beyond the window", {4, 0xFF, 0xFF, 0xFF, 0}, 32, 1, {}},
      {"run of 4", {5, 0}, 4, 1, {}},
      {"run of 259", {5, 255}, 259, 1, {}},
  };
  for (const EscapeCase &t : cases) {
    SCOPED_TRACE(t.name);
    PpmEncoder ppm(nullptr);
    MixedStreamWriter w(&ppm);
    Bytes expected;
    ASSERT_TRUE(w.PpmBlockStart(true, 4, 1));
    PpmLiterals(ppm, Text(3000, 5), expected);
    ASSERT_TRUE(ppm.EncodeSymbol(2));
    for (uint8_t c : t.codes) ASSERT_TRUE(ppm.EncodeSymbol(c));
    CopyExpected(expected, t.copyLength, t.copyDistance);
    expected.insert(expected.end(), t.literal.begin(), t.literal.end());
    PpmLiterals(ppm, Text(500, 6), expected);
    ASSERT_TRUE(ppm.EndEntry());
    Bytes stream = w.Take();

    DecodeHarness h;
    Bytes out = h.Decode(stream, (int64_t)expected.size(), false);
    EXPECT_EQ(expected.size(), out.size());
    EXPECT_TRUE(expected == out);
    EXPECT_EQ(CrcOf(expected), h.Crc());
  }
}

TEST(PpmEscapeCodes, NewEscapeByteAndEndCodes) {
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  Bytes expected;
  ASSERT_TRUE(w.PpmBlockStart(true, 5, 2, 'e'));  // 'e' now escapes
  PpmLiterals(ppm, Text(4000, 1), expected);      // its 'e's go out as 'e', 1
  ASSERT_TRUE(ppm.EndBlock());                    // escape 0: new block start
  ASSERT_TRUE(w.PpmBlockStart(false, 0, 0, 2));   // kept model, escape back to 2
  PpmLiterals(ppm, Text(4000, 2), expected);
  ASSERT_TRUE(ppm.EndEntry());
  // Bytes after the end code are never decoded.
  Bytes stream = w.Take();
  stream.insert(stream.end(), 100, 0x55);

  DecodeHarness h;
  Bytes out = h.Decode(stream, (int64_t)expected.size() + 100, false);
  EXPECT_TRUE(expected == out);
  EXPECT_EQ(2, h.dec->ppmEscapeChar);
}

TEST(PpmEscapeCodes, FilterRecordInAPpmBlock) {
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  Bytes expected;
  ASSERT_TRUE(w.PpmBlockStart(true, 6, 1));
  PpmLiterals(ppm, Text(700, 3), expected);
  Bytes original = Text(1500, 4);
  Bytes coded = filterenc::ForwardDelta(original.data(), (uint32_t)original.size(), 2);
  filterenc::FilterRecordPlanner planner;
  ASSERT_TRUE(ppm.FilterRecord(filterenc::FrameFilterRecord(
      planner.Apply(filterenc::kDelta, 0, (uint32_t)coded.size(), 2))));
  for (uint8_t b : coded) ASSERT_TRUE(ppm.Literal(b));
  expected.insert(expected.end(), original.begin(), original.end());
  PpmLiterals(ppm, Text(300, 5), expected);
  ASSERT_TRUE(ppm.EndEntry());

  DecodeHarness h;
  Bytes out = h.Decode(w.Take(), (int64_t)expected.size(), false);
  EXPECT_TRUE(expected == out);
}

// --- switches and solid entries ---

TEST(PpmSwitches, LzPpmLzPpmInOneEntry) {
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  Bytes expected, lz1 = Text(2000, 11);
  w.LzBlockStart();
  w.LzLiterals(lz1);
  expected = lz1;
  ASSERT_TRUE(w.LzMatch(100, 777));
  CopyExpected(expected, 100, 777);
  w.LzEndBlock();
  ASSERT_TRUE(w.PpmBlockStart(true, 8, 2));
  PpmLiterals(ppm, Text(5000, 12), expected);
  ASSERT_TRUE(ppm.Match(3000, 200));  // reaches back into the LZ output
  CopyExpected(expected, 200, 3000);
  ASSERT_TRUE(ppm.EndBlock());
  w.LzBlockStart();
  Bytes lz2 = Text(1000, 13);
  w.LzLiterals(lz2);
  expected.insert(expected.end(), lz2.begin(), lz2.end());
  ASSERT_TRUE(w.LzMatch(255, 4000));  // copies PPM output
  CopyExpected(expected, 255, 4000);
  w.LzEndBlock();
  ASSERT_TRUE(w.PpmBlockStart(false, 0, 0));  // the model goes on
  PpmLiterals(ppm, Text(3000, 14), expected);
  ASSERT_TRUE(ppm.EndBlock());
  w.LzBlockStart();
  w.LzLiteral('!');
  expected.push_back('!');
  w.LzEndEntry(false);

  Bytes stream = w.Take();
  for (uint32_t chunk : {0u, 1u, 7u}) {
    DecodeHarness h;
    Bytes out = h.Decode(stream, (int64_t)expected.size(), false, chunk);
    EXPECT_TRUE(expected == out) << chunk;
    EXPECT_EQ(Decompressor::kLzBlock, h.dec->blockType);
  }
}

TEST(PpmSwitches, SolidEntriesKeepTheModel) {
  PpmEncoder ppm(nullptr);
  Bytes streams[4], expected[4];
  {
    MixedStreamWriter w(&ppm);  // entry 1: a new model
    ASSERT_TRUE(w.PpmBlockStart(true, 6, 1));
    PpmLiterals(ppm, Text(20000, 21), expected[0]);
    ASSERT_TRUE(ppm.EndEntry());
    streams[0] = w.Take();
  }
  {
    MixedStreamWriter w(&ppm);  // entry 2, solid: the model goes on; a match into entry 1
    ASSERT_TRUE(w.PpmBlockStart(false, 0, 0));
    PpmLiterals(ppm, Text(20000, 22), expected[1]);
    Bytes window = expected[0];
    window.insert(window.end(), expected[1].begin(), expected[1].end());
    ASSERT_TRUE(ppm.Match(30000, 100));
    CopyExpected(window, 100, 30000);
    expected[1].insert(expected[1].end(), window.end() - 100, window.end());
    ASSERT_TRUE(ppm.EndEntry());
    streams[1] = w.Take();
  }
  {
    MixedStreamWriter w(&ppm);  // entry 3, solid: a new model of another order
    ASSERT_TRUE(w.PpmBlockStart(true, 64, 3));
    PpmLiterals(ppm, Text(20000, 23), expected[2]);
    ASSERT_TRUE(ppm.EndEntry());
    streams[2] = w.Take();
  }
  {
    PpmEncoder fresh(nullptr);  // entry 4, not solid: escape byte back to 2
    MixedStreamWriter w(&fresh);
    ASSERT_TRUE(w.PpmBlockStart(true, 2, 1));
    PpmLiterals(fresh, Text(5000, 24), expected[3]);
    ASSERT_TRUE(fresh.EndEntry());
    streams[3] = w.Take();
  }
  DecodeHarness h;
  const bool solid[4] = {false, true, true, false};
  for (int i = 0; i < 4; i++) {
    Bytes out = h.Decode(streams[i], (int64_t)expected[i].size(), solid[i], i == 1 ? 3 : 0);
    EXPECT_TRUE(expected[i] == out) << "entry " << i;
    EXPECT_EQ(CrcOf(expected[i]), h.Crc()) << "entry " << i;
  }
  EXPECT_EQ(2, h.dec->ppmModel.orderLimit);
}

// --- orders, memory sizes, restarts ---

struct OrderCase {
  int32_t order;
  uint32_t megabytes;
  size_t size;
  uint32_t chunk;
};

class PpmThroughDecoder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PpmThroughDecoder, RoundTrip) {
  const OrderCase &t = GetParam();
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  Bytes expected;
  ASSERT_TRUE(w.PpmBlockStart(true, t.order, t.megabytes));
  Bytes data = Text(t.size, (uint32_t)t.order * 31 + t.megabytes);
  // Every 997th byte is the escape byte, which goes out as escape, 1.
  for (size_t i = 0; i < data.size(); i += 997) data[i] = 2;
  PpmLiterals(ppm, data, expected);
  ASSERT_TRUE(ppm.EndEntry());
  DecodeHarness h;
  Bytes out = h.Decode(w.Take(), (int64_t)expected.size(), false, t.chunk);
  EXPECT_EQ(expected.size(), out.size());
  EXPECT_TRUE(expected == out);
  EXPECT_EQ(CrcOf(expected), h.Crc());
}

INSTANTIATE_TEST_SUITE_P(OrdersAndMemory, PpmThroughDecoder,
                         ::testing::Values(OrderCase{2, 1, 300000, 0}, OrderCase{3, 1, 100000, 1},
                                           OrderCase{6, 16, 400000, 7}, OrderCase{10, 2, 200000, 4096},
                                           OrderCase{16, 8, 200000, 0}, OrderCase{31, 4, 150000, 0},
                                           OrderCase{64, 16, 200000, 0},
                                           // 1 MB fills up: the model restarts on the way.
                                           OrderCase{6, 1, 1200000, 0}, OrderCase{64, 1, 600000, 7},
                                           // Literals run past the window's end and on from its start.
                                           OrderCase{2, 1, 4400000, 0}));

// --- refused block starts, damage, the largest model ---

TEST(PpmBlockStarts, OrderOneOrNoModelStopsTheEntry) {
  DecodeHarness h;
  // flags 0xA0: new model of order 1; the model memory is released.
  Bytes out = h.Decode({0xA0, 0x00, 1, 2, 3, 4, 0, 0}, 10, false);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(nullptr, h.dec->ppmModel.allocator.heap);
  // A kept-model block start without a model stops at once.
  out = h.Decode({0x80, 1, 2, 3, 4, 0, 0, 0}, 10, false);
  EXPECT_TRUE(out.empty());
}

TEST(PpmBlockStarts, LargestModelIsServed) {
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  Bytes expected;
  ASSERT_TRUE(w.PpmBlockStart(true, 8, 256));
  PpmLiterals(ppm, Text(50000, 8), expected);
  ASSERT_TRUE(ppm.EndEntry());
  DecodeHarness h;
  EXPECT_TRUE(expected == h.Decode(w.Take(), (int64_t)expected.size(), false));
  EXPECT_EQ(256u << 20, h.dec->ppmModel.allocator.size);
}

TEST(PpmDamage, DamagedBlocksFailTheirCrcAndLeaveAMinimalModel) {
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  Bytes expected;
  ASSERT_TRUE(w.PpmBlockStart(true, 6, 4));
  PpmLiterals(ppm, Text(30000, 9), expected);
  ASSERT_TRUE(ppm.EndEntry());
  Bytes stream = w.Take();

  DecodeHarness h;
  uint32_t r = 7;
  int minimal = 0;
  for (int trial = 0; trial < 40; trial++) {
    Bytes damaged = stream;
    r = r * 1103515245u + 12345u;
    size_t at = 7 + (r >> 8) % (stream.size() - 12);
    damaged[at] ^= (uint8_t)(1 + (r >> 24) % 255);
    Bytes out = h.Decode(damaged, (int64_t)expected.size(), false, trial % 3 == 0 ? 1 : 0);
    EXPECT_NE(CrcOf(expected), h.Crc()) << "trial " << trial;
    EXPECT_LE(out.size(), expected.size());
    if (h.dec->ppmModel.allocator.size == (1u << 20) && h.dec->ppmModel.orderLimit == 2) minimal++;
    // A later solid entry with a kept model goes on from whatever was left.
    h.Decode(stream, (int64_t)expected.size(), true);
  }
  EXPECT_GT(minimal, 0) << "some damage is caught by the model";
}

}  // namespace
