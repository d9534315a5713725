// The LZ cases of the decoder benchmark: the mixed corpus (text, executables,
// already-compressed data) and each piece alone, encoded by the test encoder.
#include "bench_cases.h"
#include "lzenc/lz_encoder.h"

namespace {

bool Encode(const std::vector<uint8_t> &data, BenchInput &in) {
  lzenc::LzEncoder enc;
  in.expected = data;
  in.stream = enc.EncodeEntry(data, false);
  return !in.stream.empty();
}

bool PrepareMixed(const BenchCorpus &c, BenchInput &in) { return Encode(c.Mixed(), in); }
bool PrepareText(const BenchCorpus &c, BenchInput &in) { return Encode(c.text, in); }
bool PrepareBinary(const BenchCorpus &c, BenchInput &in) { return Encode(c.binary, in); }
bool PrepareCompressed(const BenchCorpus &c, BenchInput &in) { return Encode(c.compressed, in); }

BenchRegistrar mixed("lz-mixed", &PrepareMixed);
BenchRegistrar text("lz-text", &PrepareText);
BenchRegistrar binary("lz-binary", &PrepareBinary);
BenchRegistrar compressed("lz-compressed", &PrepareCompressed);

}  // namespace
