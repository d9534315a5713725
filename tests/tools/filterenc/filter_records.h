// Filter records for the test encoders: the body of one record built field by
// field, its framing, and a planner that mirrors the decoder's slot state so
// a stream of records reuses slots and remembered block lengths the way a
// compressor does.
//
// A record is sent after LZ symbol 257 (or PPM escape code 3) as: flags byte
// (bits 0..2: length code), 0/1/2 length bytes, then the body, read MSB first:
//   [0x80] slot number: 0 resets all filters, n > 0 is slot n - 1
//   start offset from the current window position (+258 with 0x40)
//   [0x20] block length, remembered for the slot
//   [0x10] 7-bit register mask (first bit R6 ... last bit R0), one number each
//   [new slot] code length and code bytes
//   [0x08] global data size and bytes
#pragma once

#include <stdint.h>

#include <vector>

namespace filterenc {

struct FilterRecordSpec {
  bool withSlot = false;
  uint32_t slotNumber = 0;   // the number as sent: 0 = reset, n = slot n - 1
  uint32_t startOffset = 0;  // the real offset; with plus258 258 less is sent
  bool plus258 = false;
  bool withLength = false;
  uint32_t blockLength = 0;
  uint8_t registerMask = 0;  // bit i: R[i] follows
  uint32_t registers[7] = {0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> code;  // sent when the slot is new: set it exactly then
  bool sendCode = false;
  uint32_t codeLengthOverride = 0;  // nonzero: this length is sent instead
  bool withGlobal = false;
  std::vector<uint8_t> globalData;
  uint32_t globalSizeOverride = 0;  // nonzero: this size is sent instead
};

struct EncodedRecord {
  uint8_t flags = 0;  // 0x08..0x80; the length code is added by the framing
  std::vector<uint8_t> body;
};

EncodedRecord BuildFilterRecord(const FilterRecordSpec &spec);

// Flags byte with the length code, the length extension and the body: the
// byte items that follow symbol 257 or PPM escape code 3. `form` forces the
// length coding: 0 = shortest, 1 = one extra byte, 2 = two extra bytes.
std::vector<uint8_t> FrameFilterRecord(const EncodedRecord &record, int form = 0);

// Keeps what the decoder knows about slots: which standard filter each slot
// holds, the last slot used and each slot's remembered length.
class FilterRecordPlanner {
 public:
  // Forget everything, as a non-solid entry start does.
  void Reset();
  // A record that applies standard filter `kind` (1..7) to `length` bytes
  // starting `startOffset` bytes after the window position at the record.
  // R0 and R1 are sent when the filter reads them (RGB: both; audio, delta:
  // R0). An existing slot of the same kind is reused unless `newSlot`.
  EncodedRecord Apply(int kind, uint32_t startOffset, uint32_t length, uint32_t r0 = 0,
                     uint32_t r1 = 0, bool newSlot = false);
  // As Apply, but the record's slot number is 0: all filters are reset first.
  EncodedRecord ResetAndApply(int kind, uint32_t startOffset, uint32_t length, uint32_t r0 = 0,
                             uint32_t r1 = 0);
  uint32_t SlotCount() const { return static_cast<uint32_t>(slotKinds_.size()); }

 private:
  EncodedRecord Make(int kind, uint32_t startOffset, uint32_t length, uint32_t r0, uint32_t r1,
                    bool newSlot, bool reset);
  std::vector<int> slotKinds_;
  std::vector<uint32_t> remembered_;
  uint32_t lastSlot_ = 0;
};

}  // namespace filterenc
