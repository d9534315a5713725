// The out-of-line half of GrowableArray: reallocation by the growth rule and
// the fatal out-of-memory path. Kept apart so the inline fast path in the
// header stays a compare and an add.
#include "core/growable_array.h"

#include <stdlib.h>

#include "errors/error_reporter.h"

// Blocks are sized in 32-bit byte counts.
static const uint64_t kMaxBlockBytes = 0xFFFFFFFFu;

void GrowableArrayReserve(void **data, uint32_t *capacity, uint64_t neededSize,
                          uint32_t elementSize) {
  uint64_t next = GrowableArrayNextCapacity(*capacity, neededSize);
  // A size past 32 bits (an append that would wrap the count), or a block
  // past 32-bit bytes, is a failed allocation.
  if (neededSize > 0xFFFFFFFFu || next * elementSize > kMaxBlockBytes)
    ErrorReporter::FailOutOfMemory();
  void *grown = realloc(*data, size_t(next * elementSize));
  if (grown == nullptr)
    ErrorReporter::FailOutOfMemory();
  *data = grown;
  *capacity = uint32_t(next);
}

void *GrowableArrayAllocate(uint64_t count, uint32_t elementSize) {
  if (count == 0)
    return nullptr;
  if (count * elementSize > kMaxBlockBytes)
    ErrorReporter::FailOutOfMemory();
  void *block = malloc(size_t(count * elementSize));
  if (block == nullptr)
    ErrorReporter::FailOutOfMemory();
  return block;
}

void GrowableArrayFree(void *data) { free(data); }
