// Allocation of the bit input's buffer. An allocation failure is the fatal
// memory error, so a constructed reader always has its buffer.
#include "unpack/bit_reader.h"

#include <stdlib.h>

#include "errors/error_reporter.h"

static_assert(BitReader::kInputCapacity == 32768, "refill arithmetic assumes 32 KB of input");
static_assert(BitReader::kBufferSize >= BitReader::kInputCapacity + 2,
              "a look at the last input byte reads two more");

BitReader::BitReader() : bytePos(0), bitPos(0) {
  buffer = (uint8_t *)calloc(1, kBufferSize);
  if (buffer == nullptr) ErrorReporter::FailOutOfMemory();
}

BitReader::~BitReader() { free(buffer); }
