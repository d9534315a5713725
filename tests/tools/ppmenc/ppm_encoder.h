// Test tool: writes PPM blocks - the block start (order, memory size, escape
// byte, new or kept model), bytes coded with the PPM model and a carry-less
// range encoder, and every escape code (new block, end of entry, filter
// record, match, run, the escape byte itself).
//
// SHARED CODE: the encoder keeps its model with the product's PpmModel
// (unpack/ppm/): the allocator, the updates where a symbol is found, the
// rescale and the learning step are the decoder's own. Only the choice of the
// coded interval (which the decoder finds by division) and the range encoder
// are written here. Round trips therefore test the range coding, the interval
// search and the block framing; the model rules themselves are checked by the
// unit tests against hand-computed values.
#pragma once

#include <stdint.h>

#include <vector>

#include "unpack/ppm/ppm_model.h"

class RangeEncoder {
 public:
  void Start() {
    low = 0;
    range = 0xFFFFFFFFu;
  }
  // False when the interval cannot be coded (the decoder would see damage).
  bool Encode(uint32_t cumLow, uint32_t cumHigh, uint32_t total);
  bool EncodeBinary(uint32_t cumLow, uint32_t cumHigh);
  void Flush();

  std::vector<uint8_t> *out = nullptr;
  uint32_t low = 0;
  uint32_t range = 0xFFFFFFFFu;

 private:
  void Normalize();
};

class PpmEncoder {
 public:
  explicit PpmEncoder(std::vector<uint8_t> *output) { coder.out = output; }

  // Writes a block start. order 2 ... 64 (or 1 to ask for the release of the
  // model), megabytes 1 ... 256; newModel false keeps the model (order and
  // megabytes are then not written); escape -1 keeps the escape byte.
  // The order must be one a block start can name (2 ... 16, 19, 22, ... 64).
  bool StartBlock(bool newModel, int32_t order, uint32_t megabytes, int32_t escape);
  // A data byte (the escape byte goes out as escape, 1).
  bool Literal(uint8_t b);
  // One raw model symbol, no escape handling.
  bool EncodeSymbol(uint8_t b);
  // Escape codes. Each ending code flushes the range encoder.
  bool EndBlock();   // escape 0: a new block start follows (caller writes it)
  bool EndEntry();   // escape 2
  bool Match(uint32_t distance, uint32_t length);  // escape 4: 2 ... 16,777,217; 32 ... 287
  bool Run(uint32_t length);                       // escape 5: distance 1, 4 ... 259
  bool FilterRecord(const std::vector<uint8_t> &framed);  // escape 3, then the bytes
  bool EscapeCode(uint8_t code);                   // escape, code (no flush)

  static uint32_t OrderCode(int32_t order);  // flags bits 0-4 for an order

  PpmModel model;
  RangeEncoder coder;
  int32_t escapeChar = 2;

 private:
  bool EncodeInFullContext(PpmContext *x, uint8_t b);
  bool EncodeInSingleState(PpmContext *x, uint8_t b);
  bool EncodeAfterEscape(PpmContext *x, uint8_t b);
};
