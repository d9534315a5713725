// Test tool: one entry's compressed stream that switches between LZ blocks
// and PPM blocks. The LZ side writes flat tables (every main symbol 9 bits,
// so symbol s is written as s; distance codes 6 bits, low-distance and
// repeat-length codes 5 bits) with literals, plain matches and filter
// records; the PPM side is a PpmEncoder that lives as long as the caller
// wants (a kept model spans blocks and solid entries).
//
// Switches: LZ symbol 256 with bit 1, then byte alignment and a PPM block
// start; PPM escape 0, then an LZ (or PPM) block start at the byte boundary
// the flushed range coder left.
#pragma once

#include <stdint.h>

#include <vector>

#include "lzenc/bit_writer.h"
#include "ppmenc/ppm_encoder.h"

class MixedStreamWriter {
 public:
  explicit MixedStreamWriter(PpmEncoder *ppm) : ppm_(ppm) { ppm_->coder.out = &ppmBytes_; }

  // --- LZ side ---
  void LzBlockStart();  // byte alignment, flat tables from zero lengths
  void LzLiteral(uint8_t b) {
    FlushPpm();
    bits_.Put(b, 9);
  }
  void LzLiterals(const std::vector<uint8_t> &data) {
    for (uint8_t b : data) LzLiteral(b);
  }
  // A match with a length code and distance code for 3 <= length <= 255 and
  // distance below 8,192 (no length adjustment).
  bool LzMatch(uint32_t length, uint32_t distance);
  // Symbol 257 and a framed filter record (flags, length bytes, body).
  void LzFilterRecord(const std::vector<uint8_t> &framed);
  // 256, 1: a new block start follows within the entry.
  void LzEndBlock() {
    FlushPpm();
    bits_.Put(256, 9);
    bits_.PutBit(1);
  }
  void LzEndEntry(bool newTables) {
    FlushPpm();
    bits_.Put(256, 9);
    bits_.PutBit(0);
    bits_.PutBit(newTables ? 1 : 0);
  }

  // --- PPM side: a block start, then the encoder's calls ---
  bool PpmBlockStart(bool newModel, int32_t order, uint32_t megabytes, int32_t escape = -1) {
    FlushPpm();
    bits_.AlignToByte();
    return ppm_->StartBlock(newModel, order, megabytes, escape);
  }
  PpmEncoder &Ppm() { return *ppm_; }

  // The stream so far, with a few zero bytes of slack at the end.
  std::vector<uint8_t> Take();

 private:
  void FlushPpm();

  PpmEncoder *ppm_;
  std::vector<uint8_t> ppmBytes_;
  lzenc::BitWriter bits_;
};
