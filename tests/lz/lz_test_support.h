// Helpers of the decoder tests: a decoder bound to the memory data channel,
// streams decoded in chunks, and hand-built streams over flat tables (every
// main symbol 9 bits, so symbol s is written as s in 9 bits; distance codes
// 6 bits, low-distance and repeat-length codes 5 bits), which make worked
// examples readable bit by bit.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "core/crc32.h"
#include "lzenc/bit_writer.h"
#include "memory_packed_data_io.h"
#include "unpack/decompressor.h"
#ifdef _WIN32
#include "support/recording_callbacks.h"
#endif

struct DecodeHarness {
  PackedDataIO io;
  std::unique_ptr<Decompressor> dec;

  DecodeHarness() : dec(new Decompressor(&io)) {
#ifdef _WIN32
    // Links the recording callbacks that the engine's error reporter calls.
    recordedUi.Clear();
#endif
    Crc32BuildTable();
    dec->AllocateWindow();
  }

  // Decodes one entry; returns what reached the output.
  std::vector<uint8_t> Decode(const std::vector<uint8_t> &stream, int64_t expected, bool solid,
                              uint32_t chunk = 0, uint32_t version = 29, bool testMode = false) {
    BindMemoryPackedInput(io, stream.data(), stream.size(), chunk);
    io.testMode = testMode ? 1 : 0;
    dec->expectedSize = expected;
    dec->Decompress(version, solid);
    return memoryPackedSink;
  }

  uint32_t Crc() const { return ~io.unpackedCrc; }
};

inline uint32_t CrcOf(const std::vector<uint8_t> &data) {
  Crc32BuildTable();
  return ~Crc32Update(0xFFFFFFFFu, data.data(), (uint32_t)data.size());
}

// Flat tables: every symbol of each of the four tables has one code length.
struct FlatStream {
  lzenc::BitWriter bw;

  // Block start with flat lengths; keep = the keep-lengths bit. After a reset
  // the previous lengths are 0, so each delta is the length itself. The
  // pre-code gives all 20 symbols 5 bits (code = symbol).
  void BlockStart(bool keep = false, const uint8_t *previous = nullptr) {
    bw.AlignToByte();
    bw.PutBit(0);
    bw.PutBit(keep ? 1 : 0);
    for (int i = 0; i < 20; i++) bw.Put(5, 4);
    for (uint32_t i = 0; i < kTableLengths; i++) {
      uint32_t want = i < 299 ? 9 : i < 359 ? 6 : 5;
      uint32_t base = (keep && previous) ? previous[i] : 0;
      bw.Put((want - base) & 15, 5);
    }
  }
  void Sym(uint32_t s) { bw.Put(s, 9); }
  void Lit(uint8_t b) { Sym(b); }
  void Dist(uint32_t d) { bw.Put(d, 6); }
  void Low(uint32_t v) { bw.Put(v, 5); }
  void RepLen(uint32_t r) { bw.Put(r, 5); }
  void Bits(uint32_t v, uint32_t n) { bw.Put(v, n); }
  void EndEntry(bool newTables = false) {
    Sym(256);
    bw.PutBit(0);
    bw.PutBit(newTables ? 1 : 0);
  }
  std::vector<uint8_t> Take() {
    // Some slack so that the end code is never the last bit of the input.
    for (int i = 0; i < 4; i++) bw.Put(0, 8);
    return bw.Take();
  }
};
