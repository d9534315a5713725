// The PPM model memory: its size classes, the heap layout, carving, merging
// and borrowing from the text area - the rules that decide when the model
// runs out of memory and restarts.
#include "unpack/ppm/model_allocator.h"

#include <gtest/gtest.h>

#include "support/recording_callbacks.h"

namespace {


const uint32_t U = kPpmUnitSize;

struct FreshAllocator : ::testing::Test {
  ModelAllocator a;
  void SetUp() override {
    // The heap reservation reports through the error reporter, which calls
    // the engine callbacks: this use links the recording ones.
    recordedUi.Clear();
    a.Reserve(1);
    a.Reset();
  }
  // Blocks on list c, head first.
  std::vector<uint32_t> List(uint32_t c) {
    std::vector<uint32_t> blocks;
    for (uint32_t b = a.freeHeads[c]; b != 0; b = PpmLoad32(a.At(b))) blocks.push_back(b);
    return blocks;
  }
};

TEST_F(FreshAllocator, SizeClassesAndTheirIndex) {
  const uint8_t expected[kPpmSizeClasses] = {1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21, 24, 28,
                                             32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80,
                                             84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
  for (uint32_t c = 0; c < kPpmSizeClasses; c++) EXPECT_EQ(expected[c], a.unitsOfIndex[c]) << c;
  struct {
    uint32_t units, index;
  } cases[] = {{1, 0}, {5, 4}, {13, 8}, {25, 12}, {128, 37}, {4, 3}, {16, 9}, {29, 13}};
  for (auto &t : cases) EXPECT_EQ(t.index, a.indexOfUnits[t.units - 1]) << t.units;
}

TEST_F(FreshAllocator, OneMegabyteLayout) {
  EXPECT_EQ(1u << 20, a.size);
  EXPECT_EQ(0u, a.textEnd);
  EXPECT_EQ(131128u, a.textLimit);
  EXPECT_EQ(131136u, a.unitAreaStart);
  EXPECT_EQ(131136u, a.unitsLow);
  EXPECT_EQ(1048584u, a.heapLimit);
  EXPECT_EQ(a.heapLimit, a.unitsHigh);
  EXPECT_EQ(76454u, (a.unitsHigh - a.unitsLow) / U);
  // The unit area always ends exactly at heapLimit.
  for (uint32_t mb : {2u, 3u, 7u, 16u, 33u}) {
    ModelAllocator b;
    b.Reserve(mb);
    b.Reset();
    EXPECT_EQ(b.heapLimit, b.unitsHigh) << mb;
    EXPECT_EQ(0u, b.unitAreaStart % U) << mb;
  }
}

TEST_F(FreshAllocator, ReserveOfTheSameSizeKeepsTheHeap) {
  uint8_t *heap = a.heap;
  a.heap[100] = 0x5A;
  EXPECT_TRUE(a.Reserve(1));
  EXPECT_EQ(heap, a.heap);
  EXPECT_EQ(0x5A, a.heap[100]);
  a.Release();
  EXPECT_EQ(nullptr, a.heap);
  EXPECT_EQ(0u, a.size);
  EXPECT_EQ(0u, a.heapLimit);
}

TEST_F(FreshAllocator, ContextsFromTheTopBlocksFromTheBottom) {
  uint32_t top = a.unitsHigh, bottom = a.unitsLow;
  EXPECT_EQ(top - U, a.TakeContextUnit());
  EXPECT_EQ(bottom, a.TakeUnits(5));  // a 6-unit block
  EXPECT_EQ(bottom + 6 * U, a.unitsLow);
  // A freed block is the next one of its class.
  a.FreeUnits(bottom, 5);
  EXPECT_EQ(bottom, a.TakeUnits(6));
}

TEST_F(FreshAllocator, CarveKeepsTheFrontAndFreesTheRestByClass) {
  uint32_t block = a.TakeUnits(25);  // 28 units
  a.CarveBlock(block, 12, 4);        // down to 6: 21 + 1 units freed
  EXPECT_EQ(std::vector<uint32_t>{block + 6 * U}, List(10));
  EXPECT_EQ(std::vector<uint32_t>{block + 27 * U}, List(0));
}

TEST_F(FreshAllocator, GrowAndShrink) {
  // 5 -> 6 units stay in the 6-unit class: the same block.
  uint32_t six = a.TakeUnits(5);
  EXPECT_EQ(six, a.GrowBlock(six, 5));
  // 1 -> 2 units need a block of the next class; the old one is freed.
  uint32_t one = a.TakeUnits(1);
  PpmStore32(a.At(one), 0x01020304);
  uint32_t grown = a.GrowBlock(one, 1);
  EXPECT_NE(one, grown);
  EXPECT_EQ(0x01020304u, PpmLoad32(a.At(grown)));
  EXPECT_EQ(std::vector<uint32_t>{one}, List(0));
  // Shrinking 2 -> 1 unit takes the free 1-unit block and frees the old one.
  uint32_t shrunk = a.ShrinkBlock(grown, 2, 1);
  EXPECT_EQ(one, shrunk);
  EXPECT_EQ(0x01020304u, PpmLoad32(a.At(shrunk)));
  EXPECT_EQ(std::vector<uint32_t>{grown}, List(1));
  // With no free block of the smaller class the block is carved in place.
  uint32_t twelve = a.TakeUnits(12);
  EXPECT_EQ(twelve, a.ShrinkBlock(twelve, 12, 4));
  EXPECT_EQ(std::vector<uint32_t>{twelve + 4 * U}, List(5));  // 8 units freed
}

TEST_F(FreshAllocator, GrowCopiesEveryUnitAndNothingBeyondTheNewBlock) {
  // Every size where the class changes, with odd and even unit counts; the
  // memory after the new block is marked first, as are the old units.
  for (uint32_t n = 1; n < kPpmMaxBlockUnits; n++) {
    if (a.indexOfUnits[n - 1] == a.indexOfUnits[n]) continue;
    uint32_t block = a.TakeUnits(n);
    for (uint32_t i = 0; i < n * U; i++) a.At(block)[i] = (uint8_t)(n + i);
    uint32_t next = a.unitsLow, end = a.unitsOfIndex[a.indexOfUnits[n]] * U;
    memset(a.At(next), 0xEE, end + 2 * U);
    uint32_t grown = a.GrowBlock(block, n);
    ASSERT_EQ(next, grown) << n;  // cut from the middle: no free block of the class
    for (uint32_t i = 0; i < n * U; i++) ASSERT_EQ((uint8_t)(n + i), a.At(grown)[i]) << n << " " << i;
    for (uint32_t i = end; i < end + 2 * U; i++) ASSERT_EQ(0xEE, a.At(grown)[i]) << n << " " << i;
    EXPECT_EQ(block, a.freeHeads[a.indexOfUnits[n - 1]]) << n;
  }
}

// Frees blocks of the given unit counts laid out one after another.
static uint32_t LayOut(ModelAllocator &a, std::initializer_list<uint32_t> units) {
  uint32_t first = a.unitsLow;
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (uint32_t n : units) blocks.push_back({a.TakeUnits(n), n});
  for (auto &b : blocks) a.FreeUnits(b.first, b.second);
  return first;
}

TEST_F(FreshAllocator, MergeSplitsLongRunsIntoClassBlocks) {
  // 128 + 128 + 44 = 300 adjacent units: two 128-unit blocks and a 44.
  uint32_t p = LayOut(a, {128, 128, 44});
  a.MergeFreeBlocks();
  EXPECT_EQ((std::vector<uint32_t>{p + 128 * U, p}), List(37));
  EXPECT_EQ(std::vector<uint32_t>{p + 256 * U}, List(a.indexOfUnits[43]));
}

TEST_F(FreshAllocator, MergeOf25UnitsGives24AndOne) {
  uint32_t p = LayOut(a, {15, 10});
  a.MergeFreeBlocks();
  EXPECT_EQ(std::vector<uint32_t>{p}, List(11));
  EXPECT_EQ(std::vector<uint32_t>{p + 24 * U}, List(0));
  EXPECT_TRUE(List(8).empty());
  EXPECT_TRUE(List(6).empty());
}

TEST_F(FreshAllocator, TwoAdjacent128UnitBlocksMergeAndSplitAgain) {
  uint32_t p = LayOut(a, {128, 128});
  a.MergeFreeBlocks();
  EXPECT_EQ((std::vector<uint32_t>{p + 128 * U, p}), List(37));
}

TEST_F(FreshAllocator, MergeStopsAtUsedMemoryAndTheUnusedMiddle) {
  uint32_t p = a.TakeUnits(1);
  uint32_t used = a.TakeUnits(1);
  uint32_t q = a.TakeUnits(1);
  PpmStore16(a.At(used), 3);  // a context with 3 symbols
  a.FreeUnits(p, 1);
  a.FreeUnits(q, 1);
  a.MergeFreeBlocks();
  // Neither merges: p is followed by used memory, q by the never-used middle.
  EXPECT_EQ((std::vector<uint32_t>{q, p}), List(0));
}

TEST_F(FreshAllocator, BorrowsFromTheTextAreaWhileItLasts) {
  a.unitsLow = a.unitsHigh;  // the middle is used up, no block is free
  uint32_t start = a.unitAreaStart, limit = a.textLimit;
  a.mergeCountdown = 5;
  EXPECT_EQ(start - 2 * U, a.TakeUnits(2));
  EXPECT_EQ(start - 2 * U, a.unitAreaStart);
  EXPECT_EQ(limit - 2 * U, a.textLimit);
  EXPECT_EQ(4, a.mergeCountdown);
  // Exactly the block's size left between textEnd and textLimit: refused.
  a.textEnd = a.textLimit - 2 * U;
  EXPECT_EQ(0u, a.TakeUnits(2));
  // One unit still fits.
  EXPECT_EQ(start - 3 * U, a.TakeContextUnit());
}

TEST_F(FreshAllocator, SlowPathCarvesFromALargerClass) {
  a.unitsLow = a.unitsHigh;
  a.mergeCountdown = 1;
  uint32_t big = a.unitAreaStart;  // any unit-area position serves as a block here
  a.FreeUnits(big, 8);             // class 5 (8 units)
  EXPECT_EQ(big, a.TakeUnits(3));  // class 2 (3 units), carved from it
  // The 5 units left go back as 4 + 1.
  EXPECT_EQ(std::vector<uint32_t>{big + 3 * U}, List(3));
  EXPECT_EQ(std::vector<uint32_t>{big + 7 * U}, List(0));
}

}  // namespace
