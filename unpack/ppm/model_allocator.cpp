// The PPM model's memory: the rare paths of the sub-allocator (reserve,
// layout, slow allocation, carving, merging). The order in which blocks are
// handed out decides when the model's memory runs out, and the encoder must
// restart at the same byte, so every list operation here keeps the exact
// last-in-first-out order of the format.
#include "unpack/ppm/model_allocator.h"

#include <stdlib.h>

#include "errors/error_reporter.h"

// A free block being merged: u16 stamp, u16 unit count, next, previous.
static const uint16_t kMergeStamp = 0xFFFF;
static const uint32_t kMergeMaxUnits = 0x10000;
// The native fuzz build may cap the model memory, so that inputs asking for
// 256 MB do not make every case slow (a capped model restarts earlier, which
// the fuzzer does not mind); the product serves whatever a stream asks for.
#ifndef ZOL_PPM_MEMORY_CAP_MB
#define ZOL_PPM_MEMORY_CAP_MB 256
#endif
static_assert(ZOL_PPM_MEMORY_CAP_MB >= 1 && ZOL_PPM_MEMORY_CAP_MB <= 256, "a model size in MB");

// The head of the merge list is no heap position (offsets stay below 2^29).
static const uint32_t kMergeHead = 0xFFFFFFFFu;

ModelAllocator::ModelAllocator()
    : size(0), mergeCountdown(0), heap(nullptr), unitsLow(0), unitsHigh(0), textEnd(0),
      unitAreaStart(0), heapLimit(0), textLimit(0) {
  memset(unitsOfIndex, 0, sizeof(unitsOfIndex));
  memset(indexOfUnits, 0, sizeof(indexOfUnits));
  memset(freeHeads, 0, sizeof(freeHeads));
}

bool ModelAllocator::Reserve(uint32_t megabytes) {
  if (megabytes > ZOL_PPM_MEMORY_CAP_MB) megabytes = ZOL_PPM_MEMORY_CAP_MB;
  uint32_t bytes = megabytes << 20;
  if (bytes == size && heap != nullptr) return true;
  Release();
  uint32_t heapBytes = (bytes / kPpmUnitSize + 2) * kPpmUnitSize;
  heap = static_cast<uint8_t *>(malloc(heapBytes));
  if (heap == nullptr) ErrorReporter::FailOutOfMemory();
  heapLimit = (bytes / kPpmUnitSize + 1) * kPpmUnitSize;
  // The unit at heapLimit is never handed out; a merge reads the first two
  // bytes after the highest free block there, so they must not be a stamp.
  memset(heap + heapLimit, 0, kPpmUnitSize);
  size = bytes;
  return true;
}

void ModelAllocator::Release() {
  free(heap);
  heap = nullptr;
  size = 0;
  // With textEnd = heapLimit = 0 no reference passes the model's validity test.
  textEnd = heapLimit = textLimit = unitsLow = unitsHigh = unitAreaStart = 0;
  memset(freeHeads, 0, sizeof(freeHeads));
}

void ModelAllocator::Reset() {
  memset(freeHeads, 0, sizeof(freeHeads));
  // The unit area takes 7/8 of the heap, rounded down to whole units of 8 x 12.
  uint32_t k = (size / 8) / kPpmUnitSize;
  uint32_t unitBytes = 84 * k;
  textLimit = size - unitBytes;
  unitAreaStart = unitsLow = ((size - unitBytes) / kPpmUnitSize + 1) * kPpmUnitSize;
  unitsHigh = unitAreaStart + unitBytes;  // equals heapLimit
  textEnd = 0;

  uint32_t c = 0, units = 1;
  for (; c < 4; c++, units += 1) unitsOfIndex[c] = (uint8_t)units;
  for (units++; c < 8; c++, units += 2) unitsOfIndex[c] = (uint8_t)units;
  for (units++; c < 12; c++, units += 3) unitsOfIndex[c] = (uint8_t)units;
  for (units++; c < kPpmSizeClasses; c++, units += 4) unitsOfIndex[c] = (uint8_t)units;
  for (uint32_t n = 1, i = 0; n <= kPpmMaxBlockUnits; n++) {
    if (unitsOfIndex[i] < n) i++;
    indexOfUnits[n - 1] = (uint8_t)i;
  }
  mergeCountdown = 0;
}

uint32_t ModelAllocator::TakeUnitsSlow(uint32_t c) {
  if (mergeCountdown == 0) {
    mergeCountdown = 255;
    MergeFreeBlocks();
    if (freeHeads[c] != 0) return Pop(c);
  }
  for (uint32_t i = c + 1; i < kPpmSizeClasses; i++) {
    if (freeHeads[i] != 0) {
      uint32_t block = Pop(i);
      CarveBlock(block, i, c);
      return block;
    }
  }
  mergeCountdown--;
  uint32_t bytes = kPpmUnitSize * unitsOfIndex[c];
  if (textLimit - textEnd > bytes) {
    textLimit -= bytes;
    unitAreaStart -= bytes;
    return unitAreaStart;
  }
  return 0;
}

void ModelAllocator::CarveBlock(uint32_t block, uint32_t oldClass, uint32_t newClass) {
  uint32_t rest = unitsOfIndex[oldClass] - unitsOfIndex[newClass];
  uint32_t p = block + kPpmUnitSize * unitsOfIndex[newClass];
  uint32_t e = indexOfUnits[rest - 1];
  if (unitsOfIndex[e] != rest) {
    e--;
    Push(p, e);
    p += kPpmUnitSize * unitsOfIndex[e];
    rest -= unitsOfIndex[e];
  }
  Push(p, indexOfUnits[rest - 1]);
}

uint32_t ModelAllocator::ShrinkBlock(uint32_t block, uint32_t n, uint32_t m) {
  uint32_t i = indexOfUnits[n - 1], j = indexOfUnits[m - 1];
  if (i == j) return block;
  if (freeHeads[j] != 0) {
    uint32_t shrunk = Pop(j);
    memcpy(heap + shrunk, heap + block, m * kPpmUnitSize);
    Push(block, i);
    return shrunk;
  }
  CarveBlock(block, i, j);
  return block;
}

// Merging works on a doubly linked list whose head lives here, not in the heap.
namespace {
struct MergeList {
  uint8_t *heap;
  uint32_t headNext = kMergeHead, headPrev = kMergeHead;

  uint16_t Count(uint32_t p) const { return PpmLoad16(heap + p + 2); }
  void SetCount(uint32_t p, uint32_t n) { PpmStore16(heap + p + 2, (uint16_t)n); }
  uint32_t Next(uint32_t p) const { return p == kMergeHead ? headNext : PpmLoad32(heap + p + 4); }
  uint32_t Prev(uint32_t p) const { return p == kMergeHead ? headPrev : PpmLoad32(heap + p + 8); }
  void SetNext(uint32_t p, uint32_t v) {
    if (p == kMergeHead) headNext = v;
    else PpmStore32(heap + p + 4, v);
  }
  void SetPrev(uint32_t p, uint32_t v) {
    if (p == kMergeHead) headPrev = v;
    else PpmStore32(heap + p + 8, v);
  }
  void InsertAfterHead(uint32_t p) {
    uint32_t first = headNext;
    SetNext(p, first);
    SetPrev(p, kMergeHead);
    SetPrev(first, p);
    headNext = p;
  }
  void Unlink(uint32_t p) {
    uint32_t next = Next(p), prev = Prev(p);
    SetNext(prev, next);
    SetPrev(next, prev);
  }
};
}  // namespace

void ModelAllocator::MergeFreeBlocks() {
  // A zero byte at the start of the never-used middle stops any run there.
  if (unitsLow != unitsHigh) heap[unitsLow] = 0;

  MergeList list{heap};
  for (uint32_t c = 0; c < kPpmSizeClasses; c++) {
    while (freeHeads[c] != 0) {
      uint32_t p = Pop(c);
      PpmStore16(heap + p, kMergeStamp);
      list.SetCount(p, unitsOfIndex[c]);
      list.InsertAfterHead(p);
    }
  }

  // Absorb every stamped block that directly follows; in-use memory never
  // starts with 0xFFFF (a context's symbol count, a state's symbol and
  // frequency below 255), and the unit at heapLimit is zeroed.
  for (uint32_t p = list.headNext; p != kMergeHead; p = list.Next(p)) {
    for (;;) {
      uint32_t q = p + kPpmUnitSize * list.Count(p);
      if (PpmLoad16(heap + q) != kMergeStamp) break;
      if ((uint32_t)list.Count(p) + list.Count(q) >= kMergeMaxUnits) break;
      list.Unlink(q);
      list.SetCount(p, list.Count(p) + list.Count(q));
    }
  }

  while (list.headNext != kMergeHead) {
    uint32_t p = list.headNext;
    list.Unlink(p);
    uint32_t count = list.Count(p);
    while (count > kPpmMaxBlockUnits) {
      Push(p, kPpmSizeClasses - 1);
      p += kPpmMaxBlockUnits * kPpmUnitSize;
      count -= kPpmMaxBlockUnits;
    }
    uint32_t c = indexOfUnits[count - 1];
    if (unitsOfIndex[c] != count) {
      c--;
      uint32_t tail = count - unitsOfIndex[c];  // 1 ... 3 units: their own class
      Push(p + kPpmUnitSize * unitsOfIndex[c], tail - 1);
    }
    Push(p, c);
  }
}
