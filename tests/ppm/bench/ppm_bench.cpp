// ppm-bench: decoding speed of PPM blocks through the whole decoder (model,
// range decoder, window, CRC), printed as MB/s of output. Run by scripts/bench:
//   ppm-bench [file [megabytes]]   the first megabytes (default 8) of file
//   ppm-bench [megabytes]          generated text
// Generated text is made of sentences drawn with a skewed distribution from a
// fixed set, so long contexts repeat as they do in real text. Each case is
// encoded once by the test encoder and decoded in test mode (no output file),
// best of five runs, as the LZ figures are.
//
// Most of a byte's time is waiting for the model's records, each a read at a
// place of its own in the model, so the figures follow the machine's memory
// more than its processor: first it prints how long one such read takes
// within 4 MB and within 16 MB (the order-6 model's size), a chain of
// dependent reads in random order.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "memory_packed_data_io.h"
#include "ppmenc/mixed_stream.h"
#include "support/recording_callbacks.h"
#include "unpack/decompressor.h"

namespace {

uint32_t NextRandom(uint32_t &r) {
  r ^= r << 13;
  r ^= r >> 17;
  r ^= r << 5;
  return r;
}

std::vector<uint8_t> MakeText(size_t size) {
  static const char *const words[] = {
      "install", "the",    "folder", "file",  "window", "setup", "archive", "program", "of",
      "a",       "to",     "data",   "model", "is",     "and",   "copy",    "user",    "click",
      "next",    "finish", "path",   "disk",  "space",  "read",  "write",   "error",   "name"};
  const size_t wordCount = sizeof(words) / sizeof(words[0]);
  uint32_t r = 0x9E3779B9u;
  std::vector<std::string> sentences;
  for (int i = 0; i < 400; i++) {
    std::string s;
    int n = 4 + (int)(NextRandom(r) % 10);
    for (int k = 0; k < n; k++) {
      if (k) s += ' ';
      s += words[NextRandom(r) % wordCount];
    }
    s += (NextRandom(r) % 4) ? ".\r\n" : ", ";
    sentences.push_back(s);
  }
  std::vector<uint8_t> out;
  while (out.size() < size) {
    // Skewed choice: low indexes far more often.
    uint32_t a = NextRandom(r) % 400, b = NextRandom(r) % 400;
    const std::string &s = sentences[a < b ? a : b];
    out.insert(out.end(), s.begin(), s.end());
    if (NextRandom(r) % 16 == 0) out.push_back((uint8_t)('0' + NextRandom(r) % 10));
  }
  out.resize(size);
  return out;
}

volatile uint32_t chainEnd;  // where a chain of reads ended, so that it is made

// Nanoseconds of one read from a random place within bytes of memory: a
// chain of reads, each giving the next one's place, through all its 64-byte
// lines in random order, so that no two reads overlap. Best of three rounds.
double RandomReadNanoseconds(size_t bytes) {
  const size_t lines = bytes / 64, wordsPerLine = 64 / sizeof(uint32_t);
  std::vector<uint32_t> order(lines);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  std::vector<uint32_t> next(lines * wordsPerLine);
  for (size_t i = 0; i < lines; i++) next[order[i] * wordsPerLine] = order[(i + 1) % lines] * wordsPerLine;
  const int steps = 1 << 21;
  double best = 1e9;
  uint32_t at = 0;
  for (int run = 0; run < 3; run++) {
    for (size_t i = 0; i < lines; i++) at = next[at];  // into the caches, as far as they hold it
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; i++) at = next[at];
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  chainEnd = at;
  return best / steps * 1e9;
}

void RunCase(const std::vector<uint8_t> &data, int32_t order, uint32_t megabytes) {
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  w.PpmBlockStart(true, order, megabytes);
  for (uint8_t b : data) ppm.Literal(b);
  ppm.EndEntry();
  std::vector<uint8_t> stream = w.Take();

  PackedDataIO io;
  Decompressor dec(&io);
  dec.AllocateWindow();
  double best = 1e9;
  for (int run = 0; run < 5; run++) {
    BindMemoryPackedInput(io, stream.data(), stream.size(), 0);
    io.testMode = 1;
    dec.expectedSize = (int64_t)data.size();
    auto t0 = std::chrono::steady_clock::now();
    dec.Decompress(29, false);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  bool ok = io.unpackedWritten == (int64_t)data.size() &&
            ~io.unpackedCrc == ~Crc32Update(0xFFFFFFFFu, data.data(), (uint32_t)data.size());
  double speed = data.size() / best / 1e6;
  // Order 6 with a 16 MB model is the case with a target; the others are shown.
  const char *target = order == 6 && megabytes == 16 ? (speed >= 20 ? "  target >= 20 MB/s: REACHED"
                                                                    : "  target >= 20 MB/s: not reached")
                                                     : "";
  printf("ppm order %2d, %3u MB model: %6.1f MB/s (%zu -> %zu bytes)%s%s\n", order, megabytes, speed,
         data.size(), stream.size(), ok ? "" : "  OUTPUT WRONG", target);
}

}  // namespace

std::vector<uint8_t> ReadFile(const char *path, size_t limit) {
  std::vector<uint8_t> data;
  FILE *f = fopen(path, "rb");
  if (f == nullptr) return data;
  data.resize(limit);
  data.resize(fread(data.data(), 1, limit, f));
  fclose(f);
  return data;
}

int main(int argc, char **argv) {
  recordedUi.Clear();  // the engine's callbacks, for an out-of-memory report
  Crc32BuildTable();
  std::vector<uint8_t> text;
  bool fromFile = argc > 1 && (argv[1][0] < '0' || argv[1][0] > '9');
  if (fromFile) {
    size_t limit = (argc > 2 ? (size_t)atol(argv[2]) : 8) << 20;
    text = ReadFile(argv[1], limit);
    if (text.empty()) {
      fprintf(stderr, "ppm-bench: cannot read %s\n", argv[1]);
      return 1;
    }
    printf("ppm-bench: %zu bytes of %s\n", text.size(), argv[1]);
  } else {
    text = MakeText((argc > 1 ? (size_t)atol(argv[1]) : 8) << 20);
    printf("ppm-bench: %zu bytes of generated text\n", text.size());
  }
  printf("ppm-bench: one random read from memory takes %.0f ns within 4 MB, %.0f ns within 16 MB\n",
         RandomReadNanoseconds(4 << 20), RandomReadNanoseconds(16 << 20));
  RunCase(text, 6, 16);
  RunCase(text, 16, 64);
  RunCase(text, 64, 256);
  return 0;
}
