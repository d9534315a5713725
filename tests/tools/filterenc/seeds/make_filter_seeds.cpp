// Writes fuzz seeds that carry filter records, in the fuzz input layout of
// tests/fuzz/fuzz_decode_one.h: every standard filter, slot reuse without
// slot number or length, chained filters, an escape block, an unknown code,
// a record that is ignored, and records framed with 1- and 2-byte lengths.
// Built and run by scripts/fuzz next to the LZ seeds.
#include <stdio.h>

#include <string>
#include <vector>

#include "filterenc/filter_forward.h"
#include "filterenc/filter_programs.h"
#include "filterenc/filter_records.h"
#include "lzenc/lz_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Seed {
  std::vector<lzenc::Token> tokens;
  std::vector<lzenc::FilterRecordBytes> records;
  size_t expected = 0;

  void Record(const filterenc::EncodedRecord &r) {
    lzenc::Token t;
    t.kind = lzenc::Token::kFilter;
    t.index = static_cast<uint32_t>(records.size());
    tokens.push_back(t);
    lzenc::FilterRecordBytes rb;
    rb.flags = r.flags;
    rb.body = r.body;
    records.push_back(rb);
  }
  void Window(const Bytes &b, size_t outputSize) {
    for (uint8_t v : b)
      tokens.push_back(lzenc::Token::Lit(v));
    expected += outputSize;
  }
};

Bytes Data(uint32_t n, uint32_t seed) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    b[i] = (i % 7 == 0) ? 0xE8 : (i % 11 == 0) ? 2 : static_cast<uint8_t>("filters "[i % 8] + (seed >> 29));
  }
  return b;
}

Bytes Forward(int kind, const Bytes &d, uint32_t r0, uint32_t r1, uint32_t pos) {
  Bytes o = d;
  uint32_t n = static_cast<uint32_t>(d.size());
  switch (kind) {
    case 1: case 2: filterenc::ForwardX86(o.data(), n, pos, kind == 2); return o;
    case 3: filterenc::ForwardIa64(o.data(), n, pos); return o;
    case 4: return filterenc::ForwardRgb(d.data(), n, r0 - 3, r1);
    case 5: return filterenc::ForwardAudio(d.data(), n, r0);
    case 6: return filterenc::ForwardDelta(d.data(), n, r0);
    default: return filterenc::ForwardEscape(d.data(), n, nullptr);
  }
}

void Write(const std::string &dir, const std::string &name, uint8_t mode, Seed &s) {
  lzenc::LzEncoder enc;
  Bytes window;
  Bytes stream = enc.EncodeTokens(s.tokens, false, lzenc::EncoderOptions(), &window, s.records);
  Bytes out = {mode, static_cast<uint8_t>(s.expected), static_cast<uint8_t>(s.expected >> 8),
               static_cast<uint8_t>(s.expected >> 16)};
  out.insert(out.end(), stream.begin(), stream.end());
  FILE *f = fopen((dir + "/" + name).c_str(), "wb");
  if (!f)
    return;
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return 2;
  std::string dir = argv[1];
  const uint32_t r0s[8] = {0, 0, 0, 0, 3 * 8 + 3, 2, 3, 0};
  const uint32_t r1s[8] = {0, 0, 0, 0, 1, 0, 0, 0};

  // Each standard filter alone, then all of them with reuse.
  filterenc::FilterRecordPlanner all;
  Seed every;
  for (int kind = 1; kind <= 7; kind++) {
    filterenc::FilterRecordPlanner planner;
    Seed s;
    Bytes d = Data(kind == 3 ? 200 : 300, kind);
    s.Window(Data(40, 9), 40);
    Bytes coded = Forward(kind, d, r0s[kind], r1s[kind], 40);
    s.Record(planner.Apply(kind, 0, static_cast<uint32_t>(coded.size()), r0s[kind], r1s[kind]));
    s.Window(coded, d.size());
    Write(dir, "seed-filter-" + std::to_string(kind), static_cast<uint8_t>(kind & 1 ? 0 : 4), s);
    for (int twice = 0; twice < 2; twice++) {
      Bytes e = Data(120, kind * 3 + twice);
      Bytes c = Forward(kind, e, r0s[kind], r1s[kind], static_cast<uint32_t>(every.expected));
      every.Record(all.Apply(kind, 0, static_cast<uint32_t>(c.size()), r0s[kind], r1s[kind]));
      every.Window(c, e.size());
    }
  }
  Write(dir, "seed-filter-reuse", 2, every);

  // Escape then delta on one block.
  {
    filterenc::FilterRecordPlanner planner;
    Seed s;
    Bytes d = Data(200, 5);
    Bytes delta = filterenc::ForwardDelta(d.data(), 200, 1);
    Bytes coded = filterenc::ForwardEscape(delta.data(), 200, nullptr);
    s.Record(planner.Apply(7, 0, static_cast<uint32_t>(coded.size())));
    s.Record(planner.Apply(6, 0, 200, 1));
    s.Window(coded, d.size());
    Write(dir, "seed-filter-chain", 0, s);
  }

  // An unknown code, a record ignored for its length, framing variants and
  // a record ahead of its block with the +258 offset.
  {
    Seed s;
    filterenc::FilterRecordSpec u;
    u.withLength = true;
    u.blockLength = 64;
    u.sendCode = true;
    u.code = filterenc::MakeCodeWithCrc(40, 0x12345678u, 1);
    s.Record(filterenc::BuildFilterRecord(u));
    s.Window(Data(64, 1), 64);
    filterenc::FilterRecordSpec big;
    big.withSlot = true;
    big.slotNumber = 2;
    big.withLength = true;
    big.blockLength = 0x3C001;
    big.sendCode = true;
    big.code = filterenc::StandardFilterCode(1);
    s.Record(filterenc::BuildFilterRecord(big));
    filterenc::FilterRecordSpec ahead;
    ahead.withSlot = true;
    ahead.slotNumber = 3;
    ahead.startOffset = 259;
    ahead.plus258 = true;
    ahead.withLength = true;
    ahead.blockLength = 100;
    ahead.registerMask = 0x7F;
    ahead.registers[0] = 2;
    ahead.sendCode = true;
    ahead.code = filterenc::StandardFilterCode(6);
    ahead.withGlobal = true;
    ahead.globalData = Bytes(300, 7);  // long enough for a 2-byte framing length
    s.Record(filterenc::BuildFilterRecord(ahead));
    s.Window(Data(500, 2), 500);
    Write(dir, "seed-filter-odd", 0, s);
  }
  return 0;
}
