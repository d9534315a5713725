// Round trips through the whole decoder: LZ streams from the test encoder
// carrying filter records for every standard filter, slot reuse, remembered
// lengths, chained filters, blocks across the window end and blocks in solid
// sequences; and damaged or unknown filters ending in a CRC failure.
#include <gtest/gtest.h>

#include "filterenc/filter_forward.h"
#include "filterenc/filter_programs.h"
#include "filterenc/filter_records.h"
#include "lz_test_support.h"
#include "lzenc/lz_encoder.h"

using Bytes = std::vector<uint8_t>;
using filterenc::FilterRecordPlanner;

namespace {

uint32_t Rand(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

Bytes Text(uint32_t n, uint32_t seed) {
  static const char kWords[] = "the quick brown fox jumps over a lazy dog ";
  Bytes b(n);
  for (uint32_t i = 0; i < n; i++)
    b[i] = (Rand(seed) % 16 == 0) ? static_cast<uint8_t>(Rand(seed)) : kWords[(i * 7 + seed) % 42];
  return b;
}

// One entry being put together: tokens for the encoder, the records they
// refer to, and what the decoder must output.
struct EntryBuilder {
  std::vector<lzenc::Token> tokens;
  std::vector<lzenc::FilterRecordBytes> records;
  Bytes expected;
  uint32_t windowBytes = 0;  // bytes decoded into the window so far

  void Record(const filterenc::EncodedRecord &r) {
    lzenc::FilterRecordBytes rb;
    rb.flags = r.flags;
    rb.body = r.body;
    tokens.push_back(lzenc::Token());
    tokens.back().kind = lzenc::Token::kFilter;
    tokens.back().index = static_cast<uint32_t>(records.size());
    records.push_back(rb);
  }
  // Bytes that reach the window; `plain` also reach the output as they are.
  void Window(const Bytes &bytes) {
    for (uint8_t b : bytes)
      tokens.push_back(lzenc::Token::Lit(b));
    windowBytes += static_cast<uint32_t>(bytes.size());
  }
  void Plain(const Bytes &bytes) {
    Window(bytes);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  // `count` bytes of one value, as long matches (quick to code and decode).
  void Run(uint8_t value, uint32_t count) {
    tokens.push_back(lzenc::Token::Lit(value));
    uint32_t left = count - 1;
    while (left > 0) {
      uint32_t n = left > 255 ? 255 : left;
      if (n < 2)
        tokens.push_back(lzenc::Token::Lit(value));
      else
        tokens.push_back(lzenc::Token::Match(n, 1));
      left -= n < 2 ? 1 : n;
    }
    windowBytes += count;
    expected.insert(expected.end(), count, value);
  }
  // A block filtered by `kind`: record (sent `lead` bytes of plain data
  // ahead of the block), then the forward-filtered bytes.
  void Filtered(FilterRecordPlanner &planner, int kind, const Bytes &original, uint32_t r0 = 0,
                uint32_t r1 = 0, const Bytes &lead = Bytes()) {
    Bytes coded =
        filterenc::ForwardStandard(kind, original, r0, r1, static_cast<uint32_t>(expected.size() + lead.size()));
    Record(planner.Apply(kind, static_cast<uint32_t>(lead.size()), static_cast<uint32_t>(coded.size()), r0, r1));
    Plain(lead);
    Window(coded);
    expected.insert(expected.end(), original.begin(), original.end());
  }
  Bytes Encode(lzenc::LzEncoder &enc, bool solid) {
    lzenc::EncoderOptions opt;
    Bytes window;
    return enc.EncodeTokens(tokens, solid, opt, &window, records);
  }
};

Bytes X86Sample(uint32_t n, uint32_t seed) {
  Bytes b = Text(n, seed);
  for (uint32_t i = 0; i + 5 <= n; i += 9) {
    b[i] = (i / 9) % 2 ? 0xE8 : 0xE9;
    uint32_t rel = Rand(seed) % 5000 - 2500;
    for (int k = 0; k < 4; k++)
      b[i + 1 + k] = static_cast<uint8_t>(rel >> (8 * k));
  }
  b[0] = 0xE8;
  if (n >= 5)
    b[n - 5] = 0xE8;
  return b;
}

Bytes Sample(int kind, uint32_t n, uint32_t seed) {
  if (kind <= 2)
    return X86Sample(n, seed);
  Bytes b = Text(n, seed);
  if (kind == 7)
    for (uint32_t i = 0; i < n; i += 5)
      b[i] = 2;
  return b;
}

struct KindCase {
  int kind;
  uint32_t size;
  uint32_t r0, r1;
};

const KindCase kKindCases[] = {
    {1, 3000, 0, 0}, {2, 3000, 0, 0},   {3, 1600, 0, 0}, {4, 3 * 40 * 20, 3 * 40 + 3, 1},
    {5, 4000, 2, 0}, {6, 3000, 4, 0},   {7, 2000, 0, 0}, {4, 999, 3 * 7 + 3, 0},
};

TEST(FilterStream, EveryStandardFilterRoundTrips) {
  for (const KindCase &c : kKindCases) {
    for (uint32_t chunk : {0u, 7u}) {
      FilterRecordPlanner planner;
      EntryBuilder e;
      e.Plain(Text(300, c.kind));
      e.Filtered(planner, c.kind, Sample(c.kind, c.size, c.kind), c.r0, c.r1);
      e.Plain(Text(200, 99));
      lzenc::LzEncoder enc;
      Bytes stream = e.Encode(enc, false);
      ASSERT_FALSE(stream.empty());
      DecodeHarness h;
      Bytes out = h.Decode(stream, static_cast<int64_t>(e.expected.size()), false, chunk);
      EXPECT_EQ(e.expected, out) << "kind " << c.kind << " chunk " << chunk;
      EXPECT_EQ(CrcOf(e.expected), h.Crc());
    }
  }
}

TEST(FilterStream, SlotsAreReusedAndLengthsRemembered) {
  FilterRecordPlanner planner;
  EntryBuilder e;
  uint32_t seed = 5;
  const int kinds[] = {1, 6, 1, 1, 6, 2, 7, 6, 1, 4, 4, 5, 3, 6};
  for (int kind : kinds) {
    uint32_t size = kind == 1 ? 777 : 400 + Rand(seed) % 3 * 100;  // some lengths repeat
    uint32_t r0 = kind == 4 ? 3 * 5 + 3 : kind == 5 || kind == 6 ? 1 + Rand(seed) % 3 : 0;
    e.Filtered(planner, kind, Sample(kind, size, seed), r0, kind == 4 ? 2 : 0,
               Text(Rand(seed) % 2 ? 0 : 300, seed));
    e.Plain(Text(Rand(seed) % 50, seed));
  }
  EXPECT_EQ(7u, planner.SlotCount());
  // Some records went without slot number and without length.
  int bare = 0;
  for (const auto &r : e.records)
    bare += (r.flags & 0xA0) == 0;
  EXPECT_GT(bare, 0);
  lzenc::LzEncoder enc;
  Bytes stream = e.Encode(enc, false);
  DecodeHarness h;
  EXPECT_EQ(e.expected, h.Decode(stream, static_cast<int64_t>(e.expected.size()), false));
  EXPECT_EQ(7u, h.dec->filterSlots.size);
}

TEST(FilterStream, ChainedFiltersOnOneBlock) {
  FilterRecordPlanner planner;
  EntryBuilder e;
  e.Plain(Text(100, 1));
  Bytes original = X86Sample(2000, 3);
  // Decoding order: escape, then x86 over its output.
  Bytes x86 = original;
  filterenc::ForwardX86(x86.data(), 2000, 100, false);
  Bytes coded = filterenc::ForwardEscape(x86.data(), 2000, nullptr);
  e.Record(planner.Apply(7, 0, static_cast<uint32_t>(coded.size())));
  e.Record(planner.Apply(1, 0, 2000));
  e.Window(coded);
  e.expected.insert(e.expected.end(), original.begin(), original.end());
  e.Plain(Text(100, 2));
  lzenc::LzEncoder enc;
  DecodeHarness h;
  EXPECT_EQ(e.expected, h.Decode(e.Encode(enc, false), static_cast<int64_t>(e.expected.size()), false));
}

TEST(FilterStream, BlockAcrossTheWindowEnd) {
  // 4 MB - 700 bytes of runs, then a 2,000-byte x86 block and a delta block
  // that the window wraps under.
  FilterRecordPlanner planner;
  EntryBuilder e;
  e.Run(0x90, kWindowSize - 700);
  e.Filtered(planner, 1, X86Sample(2000, 8));
  e.Filtered(planner, 6, Text(5000, 9), 3);
  e.Plain(Text(100, 10));
  lzenc::LzEncoder enc;
  Bytes stream = e.Encode(enc, false);
  DecodeHarness h;
  Bytes out = h.Decode(stream, static_cast<int64_t>(e.expected.size()), false);
  ASSERT_EQ(e.expected.size(), out.size());
  EXPECT_TRUE(e.expected == out);
}

TEST(FilterStream, SolidSequences) {
  lzenc::LzEncoder enc;
  DecodeHarness h;
  FilterRecordPlanner planner;
  // Entry 1 defines slots and ends with a record for a block of entry 2.
  EntryBuilder e1;
  e1.Filtered(planner, 1, X86Sample(1000, 1));
  e1.Filtered(planner, 6, Text(800, 2), 2);
  e1.Plain(Text(100, 3));
  Bytes original2 = Text(600, 4);
  Bytes coded2 = filterenc::ForwardStandard(6, original2, 2, 0, 0);
  e1.Record(planner.Apply(6, 0, 600, 2));
  Bytes s1 = e1.Encode(enc, false);
  EXPECT_EQ(e1.expected, h.Decode(s1, static_cast<int64_t>(e1.expected.size()), false));
  // Entry 2 carries the block's bytes and reuses the x86 slot without code.
  EntryBuilder e2;
  e2.Window(coded2);
  e2.expected = original2;
  e2.Filtered(planner, 1, X86Sample(700, 5));  // its position counts from entry 2's start
  Bytes s2 = e2.Encode(enc, true);
  EXPECT_EQ(e2.expected, h.Decode(s2, static_cast<int64_t>(e2.expected.size()), true));
  // A non-solid entry starts without slots.
  planner.Reset();
  EntryBuilder e3;
  e3.Filtered(planner, 6, Text(300, 6), 1);
  Bytes s3 = e3.Encode(enc, false);
  EXPECT_EQ(e3.expected, h.Decode(s3, static_cast<int64_t>(e3.expected.size()), false));
  EXPECT_EQ(1u, h.dec->filterSlots.size);
}

TEST(FilterStream, UnknownProgramEndsInACrcFailure) {
  for (int wrong = 0; wrong < 2; wrong++) {
    EntryBuilder e;
    e.Plain(Text(50, 1));
    Bytes original = Text(500, 2);
    Bytes coded = filterenc::ForwardDelta(original.data(), 500, 1);
    filterenc::FilterRecordSpec s;
    s.startOffset = 0;
    s.withLength = true;
    s.blockLength = 500;
    s.registerMask = 1;
    s.registers[0] = 1;
    s.sendCode = true;
    // A wrong CRC, or the right CRC at a wrong length.
    s.code = wrong == 0 ? filterenc::MakeCodeWithCrc(29, 0x0E06077Du ^ 1, 3)
                        : filterenc::MakeCodeWithCrc(30, 0x0E06077Du, 3);
    e.Record(filterenc::BuildFilterRecord(s));
    e.Window(coded);
    e.expected.insert(e.expected.end(), original.begin(), original.end());
    lzenc::LzEncoder enc;
    DecodeHarness h;
    Bytes out = h.Decode(e.Encode(enc, false), static_cast<int64_t>(e.expected.size()), false);
    EXPECT_NE(CrcOf(e.expected), h.Crc());
    Bytes unfiltered = Text(50, 1);
    unfiltered.insert(unfiltered.end(), coded.begin(), coded.end());
    EXPECT_EQ(unfiltered, out) << "the block passes unfiltered";
  }
}

TEST(FilterStream, RecordFramingFormsAndAwkwardInputChunks) {
  // Bodies of under 7 bytes, 7..262 bytes (one length byte) and more (two),
  // the long ones carrying user global data; input handed over in 1-byte
  // and 5-byte reads so refills fall inside the records.
  for (uint32_t global : {0u, 100u, 1000u, 8128u}) {
    EntryBuilder e;
    e.Plain(Text(40, 1));
    Bytes original = Text(300, 2);
    filterenc::FilterRecordSpec s;
    s.withLength = true;
    s.blockLength = 300;
    s.registerMask = 1;
    s.registers[0] = 3;
    s.sendCode = true;
    s.code = filterenc::StandardFilterCode(filterenc::kDelta);
    s.withGlobal = global != 0;
    s.globalData = Bytes(global, 0x5A);
    e.Record(filterenc::BuildFilterRecord(s));
    e.Window(filterenc::ForwardDelta(original.data(), 300, 3));
    e.expected.insert(e.expected.end(), original.begin(), original.end());
    e.Plain(Text(40, 3));
    lzenc::LzEncoder enc;
    Bytes stream = e.Encode(enc, false);
    for (uint32_t chunk : {0u, 1u, 5u}) {
      DecodeHarness h;
      EXPECT_EQ(e.expected, h.Decode(stream, static_cast<int64_t>(e.expected.size()), false, chunk))
          << "global " << global << " chunk " << chunk;
    }
  }
}

TEST(FilterStream, StreamCutInsideARecordFailsItsCrc) {
  EntryBuilder e;
  e.Plain(Text(40, 1));
  filterenc::FilterRecordSpec s;
  s.withLength = true;
  s.blockLength = 100;
  s.sendCode = true;
  s.code = filterenc::StandardFilterCode(filterenc::kX86Call);
  s.withGlobal = true;
  s.globalData = Bytes(3000, 0x11);
  e.Record(filterenc::BuildFilterRecord(s));
  e.Plain(Text(100, 2));
  lzenc::LzEncoder enc;
  Bytes stream = e.Encode(enc, false);
  for (size_t cut : {size_t(80), size_t(1000), stream.size() - 200}) {
    Bytes part(stream.begin(), stream.begin() + cut);
    for (uint32_t chunk : {0u, 16u}) {
      DecodeHarness h;
      h.Decode(part, static_cast<int64_t>(e.expected.size()), false, chunk);
      EXPECT_NE(CrcOf(e.expected), h.Crc()) << cut;
    }
  }
}

}  // namespace
