// Filter records inside the decoder, driven directly: the parse of a record
// (slots, registers, offsets, remembered lengths, limits), the queue, and the
// window flush (blocks across the window end, blocks not yet complete or not
// yet begun, the pass-over after a wrap, chains, ignored records).
#include <gtest/gtest.h>

#include <string.h>

#include "filter_test_util.h"
#include "filterenc/filter_forward.h"
#include "filterenc/filter_records.h"
#include "lz_test_support.h"
#include "unpack/filter_record.h"

using filterenc::FilterRecordSpec;
using Bytes = std::vector<uint8_t>;

namespace {

struct FlushHarness {
  DecodeHarness h;
  Decompressor &dec;

  FlushHarness() : dec(*h.dec) {
    BindMemoryPackedInput(h.io, nullptr, 0, 0);
    dec.expectedSize = INT64_MAX;
  }

  // Decoded bytes arriving in the window.
  void Put(const Bytes &bytes) {
    for (uint8_t b : bytes) {
      dec.window[dec.windowPos] = b;
      dec.windowPos = (dec.windowPos + 1) & kWindowMask;
    }
  }
  void MoveTo(uint32_t pos) {
    dec.windowPos = pos;
    dec.flushedPos = pos;
  }
  bool Add(const filterenc::EncodedRecord &r) {
    return dec.AddFilter(r.flags, r.body.data(), static_cast<int32_t>(r.body.size()));
  }
  bool Add(const FilterRecordSpec &spec) { return Add(filterenc::BuildFilterRecord(spec)); }
  Bytes Flush() {
    memoryPackedSink.clear();
    dec.FlushWindow();
    return memoryPackedSink;
  }
  uint32_t Queued() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < dec.filterQueue.size; i++)
      n += dec.filterQueue.data[i] != nullptr;
    return n;
  }
  FilterRecord *QueuedAt(uint32_t i) { return dec.filterQueue.data[i]; }
};

FilterRecordSpec NewSlot(int kind, uint32_t slotNumber, uint32_t start, uint32_t length) {
  FilterRecordSpec s;
  s.withSlot = true;
  s.slotNumber = slotNumber;
  s.startOffset = start;
  s.withLength = true;
  s.blockLength = length;
  s.sendCode = true;
  s.code = filterenc::StandardFilterCode(kind);
  return s;
}

FilterRecordSpec Reuse(uint32_t slotNumber, uint32_t start) {
  FilterRecordSpec s;
  s.withSlot = slotNumber != 0xFFFFFFFFu;
  s.slotNumber = slotNumber;
  s.startOffset = start;
  return s;
}

Bytes Iota(uint32_t n, uint8_t first = 1) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; i++)
    b[i] = static_cast<uint8_t>(first + i * 3);
  return b;
}

Bytes Concat(const Bytes &a, const Bytes &b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

TEST(FilterRecordParse, RegistersFromTheMask) {
  struct Case {
    uint8_t mask;
    uint32_t want[7];
  };
  const Case cases[] = {
      {0x7F, {10, 11, 12, 13, 14, 15, 16}},
      {0x01, {10, 0, 0, kVmGlobalAddress, 100, 0, 0}},  // the last mask bit is R0
      {0x00, {0, 0, 0, kVmGlobalAddress, 100, 0, 0}},
      {0x12, {0, 11, 0, kVmGlobalAddress, 14, 0, 0}},
  };
  for (const Case &c : cases) {
    FlushHarness f;
    FilterRecordSpec s = NewSlot(6, 1, 0, 100);
    s.registerMask = c.mask;
    for (int i = 0; i < 7; i++)
      s.registers[i] = 10 + i;
    ASSERT_TRUE(f.Add(s));
    FilterRecord *app = f.QueuedAt(0);
    for (int i = 0; i < 7; i++)
      EXPECT_EQ(c.want[i], app->program.initRegisters[i]) << "mask " << int(c.mask) << " R" << i;
    // The header repeats them, with the block length and the use count.
    for (int i = 0; i < 7; i++)
      EXPECT_EQ(c.want[i], LoadUInt32LE(app->program.globalData.data + 4 * i));
    EXPECT_EQ(100u, LoadUInt32LE(app->program.globalData.data + kVmHeaderBlockLength));
    EXPECT_EQ(kVmGlobalHeaderSize, app->program.globalData.size);
  }
}

TEST(FilterRecordParse, StartOffsetsLengthsAndUseCounts) {
  FlushHarness f;
  f.MoveTo(1000);
  FilterRecordSpec s = NewSlot(1, 1, 300, 64);
  s.plus258 = true;  // 42 is sent
  ASSERT_TRUE(f.Add(s));
  EXPECT_EQ(1300u, f.QueuedAt(0)->blockStart);
  EXPECT_EQ(64u, f.QueuedAt(0)->blockLength);
  EXPECT_EQ(0u, f.QueuedAt(0)->execCount);
  // Same slot again without slot number or length: the remembered length.
  ASSERT_TRUE(f.Add(Reuse(0xFFFFFFFFu, 5)));
  EXPECT_EQ(1005u, f.QueuedAt(1)->blockStart);
  EXPECT_EQ(64u, f.QueuedAt(1)->blockLength);
  EXPECT_EQ(1u, f.QueuedAt(1)->execCount);
  EXPECT_EQ(1u, LoadUInt32LE(f.QueuedAt(1)->program.globalData.data + kVmHeaderExecCount));
  EXPECT_EQ(1u, f.QueuedAt(1)->program.initRegisters[5]);
  EXPECT_EQ(f.dec.filterSlots.data[0]->program.commands.data, f.QueuedAt(1)->program.altCommands);
  // A new slot without a length has length 0.
  FilterRecordSpec t = NewSlot(6, 2, 0, 0);
  t.withLength = false;
  ASSERT_TRUE(f.Add(t));
  EXPECT_EQ(0u, f.QueuedAt(2)->blockLength);
  EXPECT_EQ(2u, f.dec.filterSlots.size);
  EXPECT_EQ(2u, f.dec.rememberedLengths.size);
  EXPECT_EQ(1u, f.dec.lastFilterSlot);
}

TEST(FilterRecordParse, SlotNumberLimits) {
  FlushHarness f;
  // Slot 0..1,024 can all be defined; 1,025 cannot.
  for (uint32_t n = 1; n <= 1025; n++)
    ASSERT_TRUE(f.Add(NewSlot(6, n, 0, 4))) << n;
  EXPECT_EQ(1025u, f.dec.filterSlots.size);
  uint32_t queued = f.Queued();
  EXPECT_FALSE(f.Add(NewSlot(6, 1026, 0, 4)));
  EXPECT_EQ(queued, f.Queued()) << "the application is discarded";
  // A slot number past the next new one fails before anything is queued.
  FlushHarness g;
  ASSERT_TRUE(g.Add(NewSlot(6, 1, 0, 4)));
  EXPECT_FALSE(g.Add(NewSlot(6, 3, 0, 4)));
  EXPECT_EQ(1u, g.Queued());
}

TEST(FilterRecordParse, SlotNumberZeroResetsEverything) {
  FlushHarness f;
  ASSERT_TRUE(f.Add(NewSlot(6, 1, 0, 4)));
  ASSERT_TRUE(f.Add(NewSlot(1, 2, 0, 8)));
  ASSERT_TRUE(f.Add(NewSlot(7, 0, 0, 16)));
  EXPECT_EQ(1u, f.dec.filterSlots.size);
  EXPECT_EQ(1u, f.Queued());
  EXPECT_EQ(16u, f.dec.rememberedLengths.data[0]);
  EXPECT_EQ(0u, f.dec.lastFilterSlot);
}

TEST(FilterRecordParse, FailuresAfterQueueing) {
  struct Case {
    const char *name;
    uint32_t codeLength;
    uint32_t globalSize;
    uint32_t written;  // bytes the flush writes for the 8-byte block
  };
  const Case cases[] = {
      {"code length 0", 0, 0, 0},
      {"code length 65536", 65536, 0, 0},
      {"user global data too long", 29, 8129, 8},
  };
  for (const Case &c : cases) {
    FlushHarness f;
    FilterRecordSpec s = NewSlot(6, 1, 0, 8);
    s.codeLengthOverride = c.codeLength;
    if (c.codeLength != 29)
      s.code.clear();
    if (c.globalSize) {
      s.withGlobal = true;
      s.globalSizeOverride = c.globalSize;
    }
    EXPECT_FALSE(f.Add(s)) << c.name;
    EXPECT_EQ(1u, f.Queued()) << c.name;
    f.Put(Iota(8));
    EXPECT_EQ(c.written, f.Flush().size()) << c.name;
  }
}

TEST(FilterRecordParse, UserGlobalDataFollowsTheHeader) {
  FlushHarness f;
  FilterRecordSpec s = NewSlot(6, 1, 0, 8);
  s.withGlobal = true;
  s.globalData = {1, 2, 3};
  ASSERT_TRUE(f.Add(s));
  ASSERT_EQ(kVmGlobalHeaderSize + 3, f.QueuedAt(0)->program.globalData.size);
  EXPECT_EQ(3, f.QueuedAt(0)->program.globalData.data[kVmGlobalHeaderSize + 2]);
}

TEST(FilterRecordParse, ShortRecordReadsOnWithoutFailing) {
  FlushHarness f;
  ASSERT_TRUE(f.Add(NewSlot(6, 1, 0, 8)));
  // A record of one byte that promises a slot number, length and registers.
  const uint8_t body[1] = {0x04};  // Number 1 in its first 6 bits
  EXPECT_TRUE(f.dec.AddFilter(0x80 | 0x20 | 0x10, body, 1));
}

TEST(FilterRecordParse, RecordsThatDoNotFitAreIgnored) {
  struct Case {
    const char *name;
    uint32_t start;
    uint32_t length;
    bool plus258;
  };
  const Case cases[] = {
      {"block longer than the work area", 0, kVmWorkAreaSize + 1, false},
      {"block of 4 GB", 0, 0xFFFFFFFFu, false},
      {"start a whole window ahead", kWindowSize, 16, false},
      {"start 0xFFFFFFFF + 258", 257, 16, true},  // sent as 0xFFFFFFFF
  };
  for (const Case &c : cases) {
    FlushHarness f;
    FilterRecordSpec s = NewSlot(6, 1, c.start, c.length);
    s.plus258 = c.plus258;
    ASSERT_TRUE(f.Add(s)) << c.name;
    EXPECT_EQ(0u, f.Queued()) << c.name;
    EXPECT_EQ(1u, f.dec.filterSlots.size) << "the slot stays defined";
    // The data passes unfiltered.
    f.Put(Iota(100));
    EXPECT_EQ(Iota(100), f.Flush());
  }
  // A block of exactly the work area is run.
  FlushHarness g;
  ASSERT_TRUE(g.Add(NewSlot(1, 1, 0, kVmWorkAreaSize)));
  EXPECT_EQ(1u, g.Queued());
}

// --- flush ---------------------------------------------------------------

TEST(FilterFlush, FiltersTheBlockInPlaceOfItsBytes) {
  FlushHarness f;
  Bytes original = Iota(50, 7);
  Bytes coded = filterenc::ForwardDelta(original.data(), 50, 2);
  f.Put(Iota(10));
  FilterRecordSpec s = NewSlot(6, 1, 5, 50);
  s.registerMask = 1;
  s.registers[0] = 2;
  ASSERT_TRUE(f.Add(s));
  f.Put(Concat(Bytes(5, 0xAA), Concat(coded, Bytes(3, 0xBB))));
  EXPECT_EQ(Concat(Iota(10), Concat(Bytes(5, 0xAA), Concat(original, Bytes(3, 0xBB)))), f.Flush());
  EXPECT_EQ(0u, f.Queued());
  EXPECT_EQ(f.dec.windowPos, f.dec.flushedPos);
  EXPECT_EQ(68, f.dec.writtenSize);
}

TEST(FilterFlush, OutputPositionReachesTheFilter) {
  // The x86 filter works relative to the block's position in the entry.
  FlushHarness f;
  Bytes original = {0xE8, 0x10, 0, 0, 0, 0xE8, 0x20, 0, 0, 0, 0x90};
  Bytes coded = original;
  filterenc::ForwardX86(coded.data(), 11, 1000, false);
  f.Put(Bytes(1000, 0x90));
  ASSERT_EQ(1000u, f.Flush().size());
  ASSERT_TRUE(f.Add(NewSlot(1, 1, 0, 11)));
  f.Put(coded);
  EXPECT_EQ(original, f.Flush());
}

TEST(FilterFlush, BlockAcrossTheWindowEndIsLentInTwoPieces) {
  FlushHarness f;
  f.MoveTo(kWindowSize - 4);
  Bytes original = Iota(10, 0x40);
  Bytes coded = filterenc::ForwardDelta(original.data(), 10, 1);
  FilterRecordSpec s = NewSlot(6, 1, 0, 10);
  s.registerMask = 1;
  s.registers[0] = 1;
  ASSERT_TRUE(f.Add(s));
  EXPECT_EQ(kWindowSize - 4, f.QueuedAt(0)->blockStart);
  f.Put(coded);
  EXPECT_EQ(6u, f.dec.windowPos);
  EXPECT_EQ(original, f.Flush());
}

TEST(FilterFlush, IncompleteBlockStopsTheFlushAtItsStart) {
  FlushHarness f;
  Bytes original = Iota(40);
  Bytes coded = filterenc::ForwardDelta(original.data(), 40, 1);
  f.Put(Bytes(7, 0x11));
  FilterRecordSpec s = NewSlot(6, 1, 0, 40);
  s.registerMask = 1;
  s.registers[0] = 1;
  ASSERT_TRUE(f.Add(s));
  f.Put(Bytes(coded.begin(), coded.begin() + 30));
  EXPECT_EQ(Bytes(7, 0x11), f.Flush());
  EXPECT_EQ(7u, f.dec.flushedPos);
  EXPECT_EQ(1u, f.Queued());
  f.Put(Bytes(coded.begin() + 30, coded.end()));
  f.Put(Bytes(2, 0x22));
  EXPECT_EQ(Concat(original, Bytes(2, 0x22)), f.Flush());
}

TEST(FilterFlush, BlockBeyondTheUnflushedDataStaysQueued) {
  FlushHarness f;
  ASSERT_TRUE(f.Add(NewSlot(1, 1, 100, 10)));
  f.Put(Iota(50));
  EXPECT_EQ(Iota(50), f.Flush());
  EXPECT_EQ(1u, f.Queued());
  f.Put(Bytes(60, 0x90));
  EXPECT_EQ(Bytes(60, 0x90), f.Flush());
  EXPECT_EQ(0u, f.Queued());
}

TEST(FilterFlush, BlockPastAWindowWrapIsPassedOverOnce) {
  // Unflushed data from 100 to 200; a block 4 MB - 50 ahead lies where the
  // window will be after it wraps past the unflushed data, even though that
  // position (150) is inside the unflushed span now.
  FlushHarness f;
  f.MoveTo(100);
  f.Put(Iota(100));
  ASSERT_TRUE(f.Add(NewSlot(6, 1, kWindowSize - 50, 4)));
  EXPECT_EQ(150u, f.QueuedAt(0)->blockStart);
  EXPECT_EQ(1, f.QueuedAt(0)->nextWindow);
  EXPECT_EQ(Iota(100), f.Flush());
  EXPECT_EQ(1u, f.Queued());
  EXPECT_EQ(0, f.QueuedAt(0)->nextWindow);
  // No unflushed data: nothing is passed over.
  FlushHarness g;
  ASSERT_TRUE(g.Add(NewSlot(6, 1, 0, 4)));
  EXPECT_EQ(0, g.QueuedAt(0)->nextWindow);
}

TEST(FilterFlush, ChainedFiltersRunOnThePreviousOutput) {
  FlushHarness f;
  Bytes original = {0x41, 0x02, 0x41, 0x42, 0xE8, 1, 2, 3, 4, 5};
  // Decoding runs escape first, then delta over its 10-byte output.
  Bytes delta = filterenc::ForwardDelta(original.data(), 10, 1);
  Bytes coded = filterenc::ForwardEscape(delta.data(), 10, nullptr);
  FilterRecordSpec first = NewSlot(7, 1, 0, static_cast<uint32_t>(coded.size()));
  FilterRecordSpec second = NewSlot(6, 2, 0, 10);
  second.registerMask = 1;
  second.registers[0] = 1;
  ASSERT_TRUE(f.Add(first));
  ASSERT_TRUE(f.Add(second));
  f.Put(coded);
  f.Put(Bytes(3, 0x33));
  EXPECT_EQ(Concat(original, Bytes(3, 0x33)), f.Flush());
  EXPECT_EQ(0u, f.Queued());
  EXPECT_EQ(13, f.dec.writtenSize);
}

TEST(FilterFlush, FreedPlacesAreReusedAfterCompaction) {
  FlushHarness f;
  for (uint32_t n = 1; n <= 3; n++)
    ASSERT_TRUE(f.Add(NewSlot(1, n, 0, 5)));
  f.Put(Iota(5));
  f.Flush();
  EXPECT_EQ(0u, f.Queued());
  uint32_t places = f.dec.filterQueue.size;
  ASSERT_TRUE(f.Add(Reuse(2, 0)));
  EXPECT_EQ(places, f.dec.filterQueue.size);
  EXPECT_NE(nullptr, f.QueuedAt(0));
}

// A stream can queue applications whose blocks lie far ahead of the decoded
// data: in a PPM block a repeated record costs a few bits, so a few
// kilobytes of packed data bring millions. Queuing one must not walk those
// already waiting (that made such a stream decode for hours), and their
// number is bounded, since every flush visits them all; they keep their
// order, and places a flush empties are still taken first.
TEST(FilterFlush, WaitingApplicationsAreBoundedAndQueueWithoutWalkingTheQueue) {
  FlushHarness f;
  const uint32_t kAhead = 4000000;
  ASSERT_TRUE(f.Add(NewSlot(1, 1, kAhead, 16)));
  const filterenc::EncodedRecord again = filterenc::BuildFilterRecord(Reuse(0xFFFFFFFFu, kAhead));
  uint32_t refused = 0;
  for (uint32_t i = 1; i < kMaxWaitingFilters / 2; i++)
    refused += f.Add(again) ? 0 : 1;

  // An ignored record leaves no gap behind the waiting ones.
  ASSERT_TRUE(f.Add(Reuse(0xFFFFFFFFu, kWindowSize)));
  for (uint32_t i = kMaxWaitingFilters / 2; i < kMaxWaitingFilters; i++)
    refused += f.Add(again) ? 0 : 1;
  EXPECT_EQ(0u, refused);
  EXPECT_EQ(kMaxWaitingFilters, f.Queued());
  EXPECT_EQ(kMaxWaitingFilters, f.dec.filterQueue.size);
  for (uint32_t i : {0u, 1u, 1000u, kMaxWaitingFilters - 1})
    EXPECT_EQ(i + (i >= kMaxWaitingFilters / 2), f.QueuedAt(i)->execCount) << "place " << i;

  // One more fails the record (the entry stops there) and queues nothing.
  EXPECT_FALSE(f.Add(again));
  EXPECT_EQ(kMaxWaitingFilters, f.Queued());
  EXPECT_EQ(kMaxWaitingFilters, f.dec.filterQueue.size);

  // After a reset the queue starts empty and fills from its first place.
  FilterRecordSpec reset = NewSlot(1, 0, 0, 5);
  ASSERT_TRUE(f.Add(reset));
  EXPECT_EQ(1u, f.Queued());
  f.Put(Iota(5));
  f.Flush();
  EXPECT_EQ(0u, f.Queued());
  ASSERT_TRUE(f.Add(Reuse(1, 0)));
  ASSERT_TRUE(f.Add(Reuse(1, 0)));
  EXPECT_NE(nullptr, f.QueuedAt(0));
  EXPECT_NE(nullptr, f.QueuedAt(1));
  EXPECT_EQ(2u, f.Queued());
}

TEST(FilterFlush, UnknownProgramPassesTheBlockUnchanged) {
  FlushHarness f;
  FilterRecordSpec s = NewSlot(6, 1, 0, 16);
  s.code[10] ^= 1;
  s.code[0] ^= 1;  // check byte still right
  ASSERT_TRUE(f.Add(s));
  f.Put(Iota(16));
  EXPECT_EQ(Iota(16), f.Flush());
}

TEST(FilterFlush, FilteredBlockIsClampedToTheExpectedSize) {
  FlushHarness f;
  f.dec.expectedSize = 4;
  ASSERT_TRUE(f.Add(NewSlot(1, 1, 0, 9)));
  f.Put(Bytes(9, 0x90));
  f.Put(Bytes(9, 0x91));
  EXPECT_EQ(Bytes(4, 0x90), f.Flush()) << "no entry grows past its size";
  EXPECT_EQ(9, f.dec.writtenSize);
}

}  // namespace
