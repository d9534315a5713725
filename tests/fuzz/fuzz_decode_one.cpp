// The shared fuzz case: one decoder for all cases over the memory data
// channel, output counted in test mode. Whatever the input, the decoder must
// stop, stay inside its buffers and never write more than the expected size.
//
// A fresh 4 MB window per case would cost more than the decoding, so the one
// decoder is brought back to its just-allocated state instead: zeroed window
// and a non-solid reset (which every case starts with). State that survives a
// non-solid reset by design must be cleared here too, so that a finding never
// depends on the cases run before it.
#include "fuzz_decode_one.h"

#include <stdlib.h>

#include "fresh_decoder.h"
#include "memory_packed_data_io.h"
#include "unpack/decompressor.h"

uint64_t DecodeFuzzInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  static const uint32_t chunks[4] = {0, 1, 7, 4096};
  uint8_t mode = data[0];
  int64_t expected = (int64_t)(data[1] | data[2] << 8 | (uint32_t)data[3] << 16);
  const uint8_t *stream = data + 4;
  size_t streamSize = size - 4;

  static PackedDataIO io;
  static Decompressor *dec = nullptr;
  FreshDecoder(dec, io);
  uint64_t written = 0;
  for (int pass = 0; pass < ((mode & 1) ? 2 : 1); pass++) {
    BindMemoryPackedInput(io, stream, streamSize, chunks[(mode >> 1) & 3]);
    io.testMode = 1;
    io.skipUnpackedCrc = 1;
    dec->expectedSize = expected;
    dec->Decompress((mode & 8) ? 36 : 29, pass == 1);
    if (io.unpackedWritten > expected) abort();  // the clamp failed
    written += (uint64_t)io.unpackedWritten;
  }
  return written;
}
