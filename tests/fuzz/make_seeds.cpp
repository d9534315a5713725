// Writes the fuzzer's seed corpus: valid streams from the test LZ encoder in
// the fuzz input layout (fuzz_decode_one.h), small enough to mutate quickly,
// covering literal-only and matched blocks, block continues, kept lengths,
// both end codes and solid continuations.
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "lzenc/lz_encoder.h"

static void Write(const std::string &dir, const std::string &name, uint8_t mode, size_t expected,
                  const std::vector<uint8_t> &stream) {
  std::vector<uint8_t> out = {mode, (uint8_t)expected, (uint8_t)(expected >> 8), (uint8_t)(expected >> 16)};
  out.insert(out.end(), stream.begin(), stream.end());
  FILE *f = fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::string dir = argv[1];
  std::mt19937 rng(42);
  std::vector<uint8_t> text;
  const char *words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta "};
  while (text.size() < 6000) {
    const char *w = words[rng() % 6];
    text.insert(text.end(), w, w + strlen(w));
    if (rng() % 7 == 0) text.push_back((uint8_t)rng());
  }
  struct Variant {
    const char *name;
    void (*set)(lzenc::EncoderOptions &);
    uint8_t mode;
  } variants[] = {
      {"default", [](lzenc::EncoderOptions &) {}, 0},
      {"literals", [](lzenc::EncoderOptions &o) { o.findMatches = false; }, 2},
      {"blocks", [](lzenc::EncoderOptions &o) { o.blockTokens = 300; }, 4},
      {"fresh-blocks", [](lzenc::EncoderOptions &o) { o.blockTokens = 200, o.keepLengths = false; }, 6},
      {"solid-keep", [](lzenc::EncoderOptions &o) { o.end = lzenc::EndMode::kKeepTables; }, 1},
      {"solid-new", [](lzenc::EncoderOptions &o) { o.end = lzenc::EndMode::kNewTables; }, 9},
      {"chain", [](lzenc::EncoderOptions &o) { o.chainPreCode = true, o.useRunCodes = false; }, 0},
      {"plain-codes", [](lzenc::EncoderOptions &o) { o.useRecent = o.useRepeat = o.useShort = false; }, 8},
  };
  for (const auto &v : variants) {
    lzenc::EncoderOptions o;
    v.set(o);
    lzenc::LzEncoder enc;
    Write(dir, std::string("seed-") + v.name, v.mode, text.size(), enc.EncodeEntry(text, false, o));
  }
  // Far and long matches, the low-distance repeat, a window wrap in small.
  std::vector<lzenc::Token> tokens;
  for (uint32_t i = 0; i < 3000; i++) tokens.push_back(lzenc::Token::Lit((uint8_t)(i * 37 + (i >> 6))));
  for (uint32_t i = 0; i < 40; i++) tokens.push_back(lzenc::Token::Match(5 + i * 6, 2000 + 16 * i + 3));
  lzenc::LzEncoder enc;
  std::vector<uint8_t> expect;
  std::vector<uint8_t> s = enc.EncodeTokens(tokens, false, lzenc::EncoderOptions(), &expect);
  Write(dir, "seed-tokens", 0, expect.size(), s);
  return 0;
}
