// make-ppm-seeds: writes PPM fuzz seeds into a folder, in the fuzz input
// layout (mode byte, 24-bit expected size, stream): every escape code, orders
// 2 to 64, a small model that restarts, LZ/PPM switches, a kept model with a
// new escape byte, and a stream decoded twice as a solid pair. scripts/fuzz
// picks up tests/tools/ppmenc/fuzz-seeds/, which holds this program's output:
//   g++ -std=c++17 -O2 -I. -Itests/tools tests/tools/ppmenc/*.cpp \
//       tests/tools/filterenc/*.cpp unpack/ppm/*.cpp <an error-reporter stub> \
//       -o make-ppm-seeds && ./make-ppm-seeds tests/tools/ppmenc/fuzz-seeds
#include <stdio.h>

#include <string>
#include <vector>

#include "filterenc/filter_forward.h"
#include "filterenc/filter_programs.h"
#include "filterenc/filter_records.h"
#include "ppmenc/mixed_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, uint32_t seed, bool random = false) {
  static const char *const words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta "};
  Bytes out;
  uint32_t r = seed;
  while (out.size() < size) {
    r = r * 1103515245u + 12345u;
    if (random || (r >> 16) % 9 == 0) {
      out.push_back((uint8_t)(r >> 11));
      continue;
    }
    for (const char *w = words[(r >> 16) % 6]; *w && out.size() < size; w++) out.push_back((uint8_t)*w);
  }
  return out;
}

void Write(const std::string &dir, const std::string &name, uint8_t mode, size_t expected, const Bytes &stream) {
  Bytes out = {mode, (uint8_t)expected, (uint8_t)(expected >> 8), (uint8_t)(expected >> 16)};
  out.insert(out.end(), stream.begin(), stream.end());
  FILE *f = fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

void Literals(PpmEncoder &ppm, const Bytes &data, size_t &size) {
  for (uint8_t b : data) ppm.Literal(b);
  size += data.size();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::string dir = argv[1];

  struct Plain {
    const char *name;
    int32_t order;
    uint32_t megabytes;
    size_t size;
    bool random;
  } plain[] = {{"ppm-order2", 2, 1, 4000, false},
               {"ppm-order6", 6, 1, 6000, false},
               {"ppm-order64", 64, 2, 6000, false},
               {"ppm-order16-restarts", 16, 1, 24000, true}};
  for (const Plain &p : plain) {
    PpmEncoder ppm(nullptr);
    MixedStreamWriter w(&ppm);
    size_t size = 0;
    w.PpmBlockStart(true, p.order, p.megabytes);
    Literals(ppm, Text(p.size, p.order, p.random), size);
    ppm.EndEntry();
    Write(dir, p.name, 0, size, w.Take());
  }

  {  // Every escape code, and a delta filter over PPM bytes.
    PpmEncoder ppm(nullptr);
    MixedStreamWriter w(&ppm);
    size_t size = 0;
    w.PpmBlockStart(true, 4, 1, 0x7F);
    Literals(ppm, Text(800, 1), size);
    ppm.Literal(0x7F);  // escape, 1
    ppm.EscapeCode(9);  // unused code: the escape byte
    ppm.Match(300, 40);
    ppm.Run(20);
    size += 2 + 40 + 20;
    Bytes original = Text(400, 2);
    Bytes coded = filterenc::ForwardDelta(original.data(), (uint32_t)original.size(), 1);
    filterenc::FilterRecordPlanner planner;
    ppm.FilterRecord(filterenc::FrameFilterRecord(planner.Apply(filterenc::kDelta, 0, 400, 1)));
    Literals(ppm, coded, size);
    ppm.EndEntry();
    Write(dir, "ppm-escapes", 0, size, w.Take());
  }
  {  // LZ -> PPM -> LZ -> PPM (kept model) in one entry, fed in 7-byte chunks.
    PpmEncoder ppm(nullptr);
    MixedStreamWriter w(&ppm);
    size_t size = 0;
    Bytes lz = Text(300, 3);
    w.LzBlockStart();
    w.LzLiterals(lz);
    w.LzMatch(50, 100);
    size += lz.size() + 50;
    w.LzEndBlock();
    w.PpmBlockStart(true, 8, 1);
    Literals(ppm, Text(1500, 4), size);
    ppm.EndBlock();
    w.LzBlockStart();
    w.LzLiterals(lz);
    size += lz.size();
    w.LzEndBlock();
    w.PpmBlockStart(false, 0, 0);
    Literals(ppm, Text(1500, 5), size);
    ppm.EndEntry();
    Write(dir, "ppm-lz-switches", 4, size, w.Take());
  }
  {  // Kept model with a new escape byte; decoded twice, the second time solid.
    PpmEncoder ppm(nullptr);
    MixedStreamWriter w(&ppm);
    size_t size = 0;
    w.PpmBlockStart(true, 5, 1, 2);  // the solid pass must not inherit 'a'
    Literals(ppm, Text(2000, 6), size);
    ppm.EndBlock();
    w.PpmBlockStart(false, 0, 0, 'a');
    Literals(ppm, Text(2000, 7), size);
    ppm.EndEntry();
    Write(dir, "ppm-kept-model-solid", 1, size, w.Take());
  }
  return 0;
}
