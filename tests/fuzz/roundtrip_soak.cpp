// The round-trip cases from a plain seed loop, without libFuzzer: each seed
// makes a random input of a random length, which runs as a fuzz input would.
// Built for Windows in the CMake tree (the product's architecture runs the
// decoder's 32-bit paths) and natively by scripts/fuzz --roundtrip-loop.
//
//   roundtrip-soak FIRST_SEED COUNT [--save DIR] [--kind K]   COUNT seeds from FIRST_SEED
//   roundtrip-soak FIRST_SEED SECONDSs [--save DIR] [--kind K]  seeds until the time is up
//   roundtrip-soak --replay FILE|DIR...            kept inputs (fuzz findings)
//
// A failing seed's input is written to DIR/roundtrip-seed-N (--save), and
// the exit code is 1 when any case failed. --kind K makes every case one of
// kind K (0 ... 5, see roundtrip_case.cpp), e.g. 5 for window wraps only.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "kept_inputs.h"
#include "roundtrip_case.h"

namespace {

struct Totals {
  uint64_t cases = 0, skipped = 0, failed = 0, bytes = 0, packed = 0;
  uint64_t kinds[6] = {0, 0, 0, 0, 0, 0};
};

bool RunOne(const std::vector<uint8_t> &input, const std::string &name, Totals &t) {
  RoundTripOutcome r = RunRoundTripCase(input.data(), input.size());
  t.cases++;
  t.kinds[r.kind % 6]++;
  t.bytes += r.bytes;
  t.packed += r.packedBytes;
  if (r.skipped) {
    t.skipped++;
    if (t.skipped <= 20) printf("skipped %s: %s\n", name.c_str(), r.what.c_str());
  }
  if (r.ok) return true;
  t.failed++;
  printf("FAILED %s: %s\n", name.c_str(), r.what.c_str());
  fflush(stdout);
  return false;
}

// The input of a seed: 1 .. 1,024 bytes, mostly short.
std::vector<uint8_t> SeedInput(uint64_t seed) {
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  auto next = [&]() {
    s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
    return (uint32_t)((s * 0x2545F4914F6CDD1Dull) >> 32);
  };
  for (int i = 0; i < 4; i++) next();
  uint32_t r = next();
  size_t size = 1 + (r % 4 == 0 ? next() % 1024 : next() % 160);
  std::vector<uint8_t> input(size);
  for (uint8_t &b : input) b = (uint8_t)next();
  return input;
}

// The files of a folder, or the path itself when it is not one.
std::vector<std::string> FilesOf(const std::string &path) {
  std::vector<std::string> files;
  if (!ListKeptInputs(path, files)) return {path};
  return files;
}

void Report(const Totals &t, double seconds) {
  printf("roundtrip: %llu cases in %.0f s (kinds %llu/%llu/%llu/%llu/%llu/%llu), %llu skipped, %llu failed; "
         "%.1f MB decoded from %.1f MB\n",
         (unsigned long long)t.cases, seconds, (unsigned long long)t.kinds[0], (unsigned long long)t.kinds[1],
         (unsigned long long)t.kinds[2], (unsigned long long)t.kinds[3], (unsigned long long)t.kinds[4],
         (unsigned long long)t.kinds[5], (unsigned long long)t.skipped, (unsigned long long)t.failed,
         t.bytes / 1048576.0, t.packed / 1048576.0);
}

}  // namespace

int main(int argc, char **argv) {
  Crc32BuildTable();
  setvbuf(stdout, nullptr, _IONBF, 0);
  Totals t;
  time_t start = time(nullptr);
  if (argc >= 3 && strcmp(argv[1], "--replay") == 0) {
    for (int i = 2; i < argc; i++)
      for (const std::string &file : FilesOf(argv[i])) {
        std::vector<uint8_t> input;
        if (!ReadKeptInput(file, input)) {
          printf("roundtrip: cannot read %s\n", file.c_str());
          return 2;
        }
        RunOne(input, file, t);
      }
    Report(t, difftime(time(nullptr), start));
    return t.failed || t.cases == 0 ? 1 : 0;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: roundtrip-soak FIRST_SEED COUNT|SECONDSs [--save DIR] | --replay FILE|DIR...\n");
    return 2;
  }
  uint64_t seed = strtoull(argv[1], nullptr, 10);
  const char *limit = argv[2];
  bool timed = limit[0] && limit[strlen(limit) - 1] == 's';
  uint64_t count = strtoull(limit, nullptr, 10);
  const char *save = nullptr;
  int kind = -1;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--save") == 0) save = argv[i + 1];
    if (strcmp(argv[i], "--kind") == 0) kind = atoi(argv[i + 1]);
  }
  // The first input byte's low four bits choose the kind.
  static const uint8_t kFirstByteOfKind[6] = {0, 3, 6, 8, 11, 15};
  for (uint64_t i = 0;; i++, seed++) {
    if (timed ? difftime(time(nullptr), start) >= (double)count : i >= count) break;
    std::vector<uint8_t> input = SeedInput(seed);
    if (kind >= 0 && kind < 6) input[0] = (uint8_t)((input[0] & 0xF0) | kFirstByteOfKind[kind]);
    std::string name = "seed " + std::to_string(seed);
    if (!RunOne(input, name, t) && save) {
      std::string path = std::string(save) + "/roundtrip-seed-" + std::to_string(seed);
      FILE *f = fopen(path.c_str(), "wb");
      if (f) {
        fwrite(input.data(), 1, input.size(), f);
        fclose(f);
        printf("roundtrip: input kept as %s\n", path.c_str());
      }
    }
  }
  printf("roundtrip: seeds up to %llu\n", (unsigned long long)(seed - 1));
  Report(t, difftime(time(nullptr), start));
  return t.failed ? 1 : 0;
}
