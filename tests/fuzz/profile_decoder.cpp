// Native profile driver of the decoder core (built by scripts/profile with
// the fuzz build's memory data channel): encodes the bench corpus parts once
// with the test encoders, then decodes one of them so that callgrind counts
// the decoder's instructions alone.
//
//   profile_decoder encode <input> <lz|ppm> <stream out>
//   profile_decoder decode <stream> <expected> <times>
// Decoding prints each run's time on standard error (scripts/profile --ab).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bench_cases.h"
#include "core/crc32.h"
#include "lzenc/lz_encoder.h"
#include "memory_packed_data_io.h"
#include "ppmenc/mixed_stream.h"
#include "unpack/decompressor.h"

namespace {

bool WriteAll(const char *path, const std::vector<uint8_t> &data) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: profile_decoder encode <input> <lz|ppm> <out> | decode <stream> <expected> <times>\n");
    return 2;
  }
  Crc32BuildTable();
  std::vector<uint8_t> a, b;
  if (!ReadWholeFile(argv[2], a)) return 2;
  if (strcmp(argv[1], "encode") == 0) {
    if (strcmp(argv[3], "ppm") == 0) {
      PpmEncoder ppm(nullptr);
      MixedStreamWriter w(&ppm);
      w.PpmBlockStart(true, 6, 16);
      for (uint8_t c : a) ppm.Literal(c);
      ppm.EndEntry();
      b = w.Take();
    } else {
      lzenc::LzEncoder enc;
      b = enc.EncodeEntry(a, false);
    }
    return WriteAll(argv[4], b) ? 0 : 1;
  }
  if (!ReadWholeFile(argv[3], b)) return 2;
  int times = atoi(argv[4]);
  std::vector<uint8_t> out(b.size() + 1);
  PackedDataIO io;
  Decompressor dec(&io);
  dec.AllocateWindow();
  bool ok = true;
  for (int t = 0; t < times; t++) {
    BindMemoryPackedInput(io, a.data(), a.size(), 0);
    io.skipUnpackedCrc = 1;
    io.TargetMemoryBuffer(out.data(), (uint32_t)out.size());
    dec.expectedSize = (int64_t)b.size();
    auto start = std::chrono::steady_clock::now();
    dec.Decompress(29, false);
    fprintf(stderr, "run %d: %.6f s\n", t,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ok = ok && io.unpackedWritten == (int64_t)b.size() && memcmp(out.data(), b.data(), b.size()) == 0;
  }
  printf("%s: %zu -> %zu bytes%s\n", argv[2], a.size(), b.size(), ok ? "" : "  MISMATCH");
  return ok ? 0 : 1;
}
