// Filter case of the decoder benchmark: executables under the x86 E8/E9
// filter and interleaved 16-bit samples under the byte-delta filter, in
// blocks as a compressor sends them (one record per block, slots reused,
// lengths remembered), so the figure covers record parsing, lending blocks
// to the filter machine and running the filters, besides LZ decoding.
#include <string.h>

#include "bench_cases.h"
#include "filterenc/filter_forward.h"
#include "filterenc/filter_programs.h"
#include "filterenc/filter_records.h"
#include "lzenc/lz_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint32_t kX86Block = 0x20000;
const uint32_t kDeltaBlock = 0x1C000;  // below the 0x1E000 limit of moving filters
const uint32_t kDeltaChannels = 4;     // two 16-bit channels
const size_t kDeltaBytes = 6u << 20;

struct Block {
  size_t start;
  uint32_t length;
  int kind;
  uint32_t r0;
};

// Greedy LZ parse with one candidate per 4-byte hash; a record token goes
// out right before the token that reaches its block's first byte.
std::vector<lzenc::Token> Tokenize(const Bytes &w, const std::vector<Block> &blocks,
                                   std::vector<lzenc::FilterRecordBytes> &records) {
  std::vector<lzenc::Token> tokens;
  std::vector<uint32_t> head(1 << 18, 0xFFFFFFFFu);
  filterenc::FilterRecordPlanner planner;
  size_t next = 0;
  auto hash = [&](size_t p) {
    uint32_t v;
    memcpy(&v, &w[p], 4);
    return (v * 2654435761u) >> 14;
  };
  for (size_t p = 0; p < w.size();) {
    uint32_t length = 1, distance = 0;
    if (p + 8 <= w.size()) {
      uint32_t h = hash(p);
      uint32_t cand = head[h];
      head[h] = static_cast<uint32_t>(p);
      if (cand != 0xFFFFFFFFu && p - cand < 0x3FFF00) {
        uint32_t n = 0;
        size_t limit = w.size() - p < 255 ? w.size() - p : 255;
        while (n < limit && w[cand + n] == w[p + n])
          n++;
        uint32_t d = static_cast<uint32_t>(p - cand);
        uint32_t need = d < 0x2000 ? 4 : d < 0x40000 ? 5 : 6;
        if (n >= need) {
          length = n;
          distance = d;
        }
      }
    }
    while (next < blocks.size() && blocks[next].start < p + length) {
      const Block &b = blocks[next++];
      filterenc::EncodedRecord r = planner.Apply(b.kind, static_cast<uint32_t>(b.start - p), b.length, b.r0);
      lzenc::FilterRecordBytes rb;
      rb.flags = r.flags;
      rb.body = r.body;
      lzenc::Token t;
      t.kind = lzenc::Token::kFilter;
      t.index = static_cast<uint32_t>(records.size());
      tokens.push_back(t);
      records.push_back(rb);
    }
    tokens.push_back(distance ? lzenc::Token::Match(length, distance) : lzenc::Token::Lit(w[p]));
    p += length;
  }
  return tokens;
}

bool PrepareX86Delta(const BenchCorpus &corpus, BenchInput &in) {
  Bytes original(corpus.binary);
  size_t x86Bytes = original.size();
  // Two channels of 16-bit samples: slow waves with a little noise.
  uint32_t seed = 1;
  for (size_t i = 0; i < kDeltaBytes / 4; i++) {
    seed = seed * 1664525u + 1013904223u;
    int left = static_cast<int>((i % 4096) * 8) - 16384 + static_cast<int>(seed >> 28);
    int right = static_cast<int>((i % 1500) * 20) - 15000 + static_cast<int>((seed >> 20) & 7);
    for (int v : {left, right}) {
      original.push_back(static_cast<uint8_t>(v));
      original.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  Bytes window = original;
  std::vector<Block> blocks;
  for (size_t s = 0; s < x86Bytes; s += kX86Block) {
    uint32_t n = static_cast<uint32_t>(x86Bytes - s < kX86Block ? x86Bytes - s : kX86Block);
    filterenc::ForwardX86(&window[s], n, static_cast<uint32_t>(s), true);
    blocks.push_back({s, n, filterenc::kX86CallJump, 0});
  }
  for (size_t s = x86Bytes; s < original.size(); s += kDeltaBlock) {
    uint32_t n = static_cast<uint32_t>(original.size() - s < kDeltaBlock ? original.size() - s : kDeltaBlock);
    Bytes coded = filterenc::ForwardDelta(&original[s], n, kDeltaChannels);
    memcpy(&window[s], coded.data(), n);
    blocks.push_back({s, n, filterenc::kDelta, kDeltaChannels});
  }
  std::vector<lzenc::FilterRecordBytes> records;
  std::vector<lzenc::Token> tokens = Tokenize(window, blocks, records);
  lzenc::LzEncoder enc;
  Bytes decoded;
  in.stream = enc.EncodeTokens(tokens, false, lzenc::EncoderOptions(), &decoded, records);
  in.expected.swap(original);
  return !in.stream.empty() && decoded == window;
}

BenchRegistrar x86Delta("filters-x86-delta", &PrepareX86Delta);

}  // namespace
