// Decoder benchmark: our decoder against zlib's inflate on the same bytes,
// same process, same machine. For each case it prints output MB/s of both,
// their ratio (ours / zlib), and at the end the process's peak memory.
//
//   lz_bench <text file> <binary file> <compressed file> [repeats]
//
// Both decoders write into a preallocated buffer and keep no checksum (zlib
// runs raw deflate; our data channel skips its CRC), so the figures are the
// decoders' own. Each timing is the best of the repeats.
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "core/crc32.h"
#include "memory_packed_data_io.h"
#include "support/recording_callbacks.h"
#include "unpack/decompressor.h"

std::vector<BenchCase> &BenchCases() {
  static std::vector<BenchCase> cases;
  return cases;
}

std::vector<uint8_t> BenchCorpus::Mixed() const {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> *parts[3] = {&text, &binary, &compressed};
  size_t pos[3] = {0, 0, 0};
  const size_t slice = 1 << 20;
  for (bool more = true; more;) {
    more = false;
    for (int i = 0; i < 3; i++) {
      size_t n = std::min(slice, parts[i]->size() - pos[i]);
      out.insert(out.end(), parts[i]->begin() + pos[i], parts[i]->begin() + pos[i] + n);
      pos[i] += n;
      more = more || pos[i] < parts[i]->size();
    }
  }
  return out;
}

namespace {

double Now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return (double)c.QuadPart / (double)f.QuadPart;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t> &data) {
  z_stream z;
  memset(&z, 0, sizeof(z));
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, (uLong)data.size()));
  z.next_in = (Bytef *)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates in the way a decoder of this kind is used: into the output buffer.
bool Inflate(const std::vector<uint8_t> &packed, std::vector<uint8_t> &out) {
  z_stream z;
  memset(&z, 0, sizeof(z));
  inflateInit2(&z, -15);
  z.next_in = (Bytef *)packed.data();
  z.avail_in = (uInt)packed.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int r = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return r == Z_STREAM_END && z.total_out == out.size();
}

bool DecodeOurs(Decompressor &dec, PackedDataIO &io, const BenchInput &in, std::vector<uint8_t> &out) {
  BindMemoryPackedInput(io, in.stream.data(), in.stream.size(), 0);
  io.skipUnpackedCrc = 1;
  io.TargetMemoryBuffer(out.data(), (uint32_t)out.size());
  dec.expectedSize = (int64_t)in.expected.size();
  dec.Decompress(in.version, false);
  return io.unpackedWritten == (int64_t)in.expected.size();
}

// The speed each case must reach: a ratio to zlib's inflate, or MB/s for
// the literal-only stream of already-compressed data (the format has no raw
// block, so there is nothing of zlib's stored-block copy to compare with).
std::string TargetNote(const char *name, double mbPerSecond, double ratio) {
  char note[96];
  if (strcmp(name, "lz-text") == 0 || strcmp(name, "lz-binary") == 0) {
    snprintf(note, sizeof(note), "  target ratio >= 1.50: %s", ratio >= 1.5 ? "REACHED" : "not reached");
  } else if (strcmp(name, "lz-compressed") == 0) {
    snprintf(note, sizeof(note), "  target >= 800 MB/s: %s", mbPerSecond >= 800 ? "REACHED" : "not reached");
  } else {
    return std::string();
  }
  return note;
}

}  // namespace

int main(int argc, char **argv) {
  recordedUi.Clear();  // links the recording callbacks the error reporter calls
  if (argc < 4) {
    fprintf(stderr, "usage: lz_bench <text> <binary> <compressed> [repeats]\n");
    return 2;
  }
  BenchCorpus corpus;
  if (!ReadWholeFile(argv[1], corpus.text) || !ReadWholeFile(argv[2], corpus.binary) ||
      !ReadWholeFile(argv[3], corpus.compressed)) {
    fprintf(stderr, "lz_bench: cannot read the corpus\n");
    return 2;
  }
  int repeats = argc > 4 ? atoi(argv[4]) : 3;
  Crc32BuildTable();
  printf("arch: %s (%d-bit build)\n", sizeof(void *) == 8 ? "x86_64" : "i686", (int)sizeof(void *) * 8);
  printf("corpus: text %.1f MB, binary %.1f MB, compressed %.1f MB\n", corpus.text.size() / 1e6,
         corpus.binary.size() / 1e6, corpus.compressed.size() / 1e6);
  printf("%-16s %9s %9s %9s %10s %10s %7s\n", "case", "out MB", "ours KB", "zlib KB", "ours MB/s", "zlib MB/s",
         "ratio");

  PackedDataIO io;
  Decompressor dec(&io);
  dec.AllocateWindow();
  int failures = 0;
  for (const BenchCase &c : BenchCases()) {
    BenchInput in;
    double t0 = Now();
    if (!c.prepare(corpus, in)) {
      printf("%-16s cannot prepare\n", c.name);
      failures++;
      continue;
    }
    double encodeSeconds = Now() - t0;
    std::vector<uint8_t> zpacked = Deflate(in.expected);
    std::vector<uint8_t> out(in.expected.size() + 1);
    double ours = 1e30, zlib = 1e30;
    bool ok = true;
    for (int r = 0; r < repeats; r++) {
      std::fill(out.begin(), out.end(), 0);
      double a = Now();
      ok = DecodeOurs(dec, io, in, out) && ok;
      double b = Now();
      ours = std::min(ours, b - a);
      if (r == 0) ok = ok && memcmp(out.data(), in.expected.data(), in.expected.size()) == 0;
      out.resize(in.expected.size());
      a = Now();
      ok = Inflate(zpacked, out) && ok;
      b = Now();
      zlib = std::min(zlib, b - a);
      out.resize(in.expected.size() + 1);
    }
    double mb = in.expected.size() / 1e6;
    printf("%-16s %9.1f %9zu %9zu %10.1f %10.1f %7.2f%s   (encoded in %.1f s)%s\n", c.name, mb,
           in.stream.size() / 1024, zpacked.size() / 1024, mb / ours, mb / zlib, zlib / ours,
           ok ? "" : "  MISMATCH", encodeSeconds, TargetNote(c.name, mb / ours, zlib / ours).c_str());
    if (!ok) failures++;
  }
  PROCESS_MEMORY_COUNTERS pmc;
  memset(&pmc, 0, sizeof(pmc));
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  printf("peak memory: working set %.1f MB, committed %.1f MB (corpus, streams and buffers included);\n"
         "decoder state: %.1f MB window + %.0f KB input and tables\n",
         pmc.PeakWorkingSetSize / 1e6, pmc.PeakPagefileUsage / 1e6, kWindowSize / 1e6,
         (sizeof(Decompressor) + BitReader::kBufferSize) / 1024.0);
  return failures ? 1 : 0;
}
