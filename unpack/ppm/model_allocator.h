// The PPM model's memory: one heap block, sized by the compressed stream
// (1 to 256 MB), cut into 12-byte units for contexts and symbol-state arrays,
// with the text of recent bytes growing upwards from its start.
//
// References inside the heap are 32-bit byte offsets from the heap's start,
// never pointers, so the record sizes (12-byte contexts and units, 6-byte
// states) and with them the exact moment memory runs out are the same in
// 32-bit and 64-bit builds. Offset 0 doubles as null: it is the first text
// byte, which no reference ever names (text references start at 1).
//
// Free blocks sit on 38 last-in-first-out lists by size class; a request that
// none can serve merges adjacent free blocks (at most once per 256 failures)
// and finally borrows units from the top of the text area. Returning null is
// not an error: the model restarts itself.
#pragma once

#include <stdint.h>
#include <string.h>

static const uint32_t kPpmUnitSize = 12;
static const uint32_t kPpmSizeClasses = 38;
static const uint32_t kPpmMaxBlockUnits = 128;
static const uint32_t kPpmMaxMegabytes = 256;
// The largest heap: (256 MB div 12 + 2) units, well inside 32-bit offsets.
static_assert((uint64_t)((kPpmMaxMegabytes << 20) / kPpmUnitSize + 2) * kPpmUnitSize < 0xFFFFFFFFull,
              "heap offsets fit in 32 bits");

// Loads and stores of heap words; the heap gives no alignment promise for
// state fields, and memcpy compiles to one move on x86.
static inline uint32_t PpmLoad32(const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static inline void PpmStore32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
static inline uint16_t PpmLoad16(const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static inline void PpmStore16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }

// v, hidden from the compiler, so that a selection made with it is not
// turned into a branch where the outcome follows no pattern.
static inline uint32_t PpmNoBranch(uint32_t v) {
#if defined(__GNUC__)
  __asm__("" : "+r"(v));
#endif
  return v;
}

class ModelAllocator {
 public:
  ModelAllocator();
  ~ModelAllocator() { Release(); }
  ModelAllocator(const ModelAllocator &) = delete;
  ModelAllocator &operator=(const ModelAllocator &) = delete;

  // Holds a heap of megabytes << 20 bytes; keeps the present one when the size
  // is the same. Failure to allocate is the fatal memory error.
  bool Reserve(uint32_t megabytes);
  // Frees the heap; afterwards no reference is valid (textEnd = heapLimit = 0).
  void Release();
  // Empties every free list and lays the heap out afresh; contents stay.
  void Reset();

  // One unit for a context, or 0.
  uint32_t TakeContextUnit() {
    if (unitsHigh != unitsLow) {
      unitsHigh -= kPpmUnitSize;
      return unitsHigh;
    }
    if (freeHeads[0] != 0) return Pop(0);
    return TakeUnitsSlow(0);
  }
  // A block of at least n (1 ... 128) units, or 0: the head of its free
  // list, else cut from the middle, else the slow path. Whether the list
  // holds a block follows no pattern, so the first two are selections (an
  // empty list's head 0 reads the first text bytes, which go unused).
  uint32_t TakeUnits(uint32_t n) {
    uint32_t c = indexOfUnits[n - 1];
    uint32_t head = freeHeads[c];
    uint32_t bytes = kPpmUnitSize * unitsOfIndex[c];
    uint32_t low = unitsLow;
    if ((head == 0) & (unitsHigh - low < bytes)) return TakeUnitsSlow(c);
    uint32_t next = PpmLoad32(heap + head);
    uint32_t listed = PpmNoBranch(0u - (uint32_t)(head != 0));
    freeHeads[c] = next & listed;
    unitsLow = low + (bytes & ~listed);
    return (head & listed) | (low & ~listed);
  }
  // A block for n + 1 units holding the first n of block, or 0 (block stays).
  uint32_t GrowBlock(uint32_t block, uint32_t n) {
    if (!GrowingLeavesClass(n)) return block;
    return MoveToLargerBlock(block, n);
  }
  // Whether a block of n units grown by one needs a new block (its size
  // class changes).
  bool GrowingLeavesClass(uint32_t n) const { return indexOfUnits[n - 1] != indexOfUnits[n]; }
  // GrowBlock where the size class changes (n + 1 units need a new block).
  uint32_t MoveToLargerBlock(uint32_t block, uint32_t n) {
    uint32_t grown = TakeUnits(n + 1);
    if (grown != 0) {
      // Two units a round: the last round may copy one unit more, which the
      // new block has room for; the read past the old block stays inside the
      // heap (the unit at heapLimit follows every block) and may meet the
      // new block where it follows the old one, so each round reads its two
      // units before it writes them. No library call with its branches on
      // the length.
      uint8_t *to = heap + grown;
      const uint8_t *from = heap + block;
      for (uint32_t i = 0; i < n; i += 2) {
        uint8_t units[2 * kPpmUnitSize];
        memcpy(units, from + i * kPpmUnitSize, sizeof(units));
        memcpy(to + i * kPpmUnitSize, units, sizeof(units));
      }
      Push(block, indexOfUnits[n - 1]);
    }
    return grown;
  }
  // A block for m < n units holding the first m of block; never 0.
  uint32_t ShrinkBlock(uint32_t block, uint32_t n, uint32_t m);
  // Gives back a block of n units (as handed out for n units).
  void FreeUnits(uint32_t block, uint32_t n) { Push(block, indexOfUnits[n - 1]); }

  uint32_t TakeUnitsSlow(uint32_t c);
  void CarveBlock(uint32_t block, uint32_t oldClass, uint32_t newClass);
  void MergeFreeBlocks();

  uint8_t *At(uint32_t ref) const { return heap + ref; }

  // --- state (fields in the order of the design) ---
  uint32_t size;  // heap bytes asked for (megabytes << 20); 0 without a heap
  uint8_t unitsOfIndex[kPpmSizeClasses];
  uint8_t indexOfUnits[kPpmMaxBlockUnits];
  uint8_t mergeCountdown;  // slow-path failures left before the next merge
  uint8_t *heap;           // heapBegin: offset 0 of every reference
  uint32_t unitsLow;       // blocks are cut upwards from here ...
  uint32_t unitsHigh;      // ... and contexts downwards from here
  uint32_t freeHeads[kPpmSizeClasses];
  uint32_t textEnd;        // next free text byte
  uint32_t unitAreaStart;  // moves down when units are borrowed from the text
  uint32_t heapLimit;      // the last unit of the heap (never handed out)
  uint32_t textLimit;      // end of the text area; moves with unitAreaStart

 private:
  void Push(uint32_t block, uint32_t c) {
    PpmStore32(heap + block, freeHeads[c]);
    freeHeads[c] = block;
  }
  uint32_t Pop(uint32_t c) {
    uint32_t block = freeHeads[c];
    freeHeads[c] = PpmLoad32(heap + block);
    return block;
  }
};
