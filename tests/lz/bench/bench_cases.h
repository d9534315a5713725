// Cases of the decoder benchmark. A case turns the corpus into one packed
// stream and the bytes it must decode to; the benchmark times our decoder on
// the stream and zlib's inflate on the same bytes deflated. Another file adds
// a case with one line at namespace scope:
//   static BenchRegistrar reg("ppm-text", &PreparePpmText);
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <vector>

// Appends the whole file to out; false when it cannot be opened.
inline bool ReadWholeFile(const char *path, std::vector<uint8_t> &out) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return true;
}

struct BenchCorpus {
  std::vector<uint8_t> text, binary, compressed;
  std::vector<uint8_t> Mixed() const;  // the three pieces interleaved in 1 MB slices
};

struct BenchInput {
  std::vector<uint8_t> stream;    // packed stream of one entry
  std::vector<uint8_t> expected;  // what it decodes to
  uint32_t version = 29;
};

typedef bool (*BenchPrepare)(const BenchCorpus &corpus, BenchInput &input);

struct BenchCase {
  const char *name;
  BenchPrepare prepare;
};

std::vector<BenchCase> &BenchCases();

struct BenchRegistrar {
  BenchRegistrar(const char *name, BenchPrepare prepare) { BenchCases().push_back({name, prepare}); }
};
