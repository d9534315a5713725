// Filter record bodies, their framing, and the slot planner.
#include "filterenc/filter_records.h"

#include <stdlib.h>

#include "filterenc/filter_programs.h"

namespace filterenc {

// Writes the body fields in the order the decoder reads them, and sets each optional field's flag
// bit as it goes. The framing byte's length code is left for FrameFilterRecord.
EncodedRecord BuildFilterRecord(const FilterRecordSpec &spec) {
  EncodedRecord record;
  BitWriter w;
  if (spec.withSlot) {
    record.flags |= 0x80;
    w.Number(spec.slotNumber);
  }
  uint32_t start = spec.startOffset;
  if (spec.plus258) {
    record.flags |= 0x40;
    // The +258 form sends 258 less than the real offset, so callers must give at least 258 here or
    // the unsigned value wraps; for example, 259 is sent as 1.
    start -= 258;
  }
  w.Number(start);
  if (spec.withLength) {
    record.flags |= 0x20;
    w.Number(spec.blockLength);
  }
  if (spec.registerMask != 0) {
    record.flags |= 0x10;
    // The mask goes out as seven bits with bit 6 first, so R6's flag leads. The loop then writes
    // the values in order from R0 up.
    w.Bits(spec.registerMask, 7);
    for (int i = 0; i < 7; i++)
      if (spec.registerMask >> i & 1)
        w.Number(spec.registers[i]);
  }
  if (spec.sendCode) {
    // A nonzero override sends a length that can disagree with the code bytes that follow, for
    // malformed-record tests.
    w.Number(spec.codeLengthOverride != 0 ? spec.codeLengthOverride
                                          : static_cast<uint32_t>(spec.code.size()));
    for (uint8_t b : spec.code)
      w.Byte(b);
  }
  if (spec.withGlobal) {
    record.flags |= 0x08;
    w.Number(spec.globalSizeOverride != 0 ? spec.globalSizeOverride
                                          : static_cast<uint32_t>(spec.globalData.size()));
    for (uint8_t b : spec.globalData)
      w.Byte(b);
  }
  record.body = w.Bytes();
  if (record.body.empty())
    record.body.push_back(0);
  return record;
}

// Length codes 0..5 mean a body of length + 1 bytes (up to 6). Code 6 adds one byte of length − 7
// (7..262), and code 7 adds two big-endian bytes. A form that does not fit falls to the next; for
// example, a 10-byte body with form 0 gives flags|6 then 3, and a 4-byte body with form 1 takes
// the two-byte coding.
std::vector<uint8_t> FrameFilterRecord(const EncodedRecord &record, int form) {
  size_t length = record.body.size();
  if (length == 0 || length > 65535)
    abort();
  std::vector<uint8_t> out;
  if (form == 0 && length <= 6) {
    out.push_back(static_cast<uint8_t>(record.flags | (length - 1)));
  } else if (form <= 1 && length >= 7 && length <= 262) {
    out.push_back(static_cast<uint8_t>(record.flags | 6));
    out.push_back(static_cast<uint8_t>(length - 7));
  } else {
    out.push_back(static_cast<uint8_t>(record.flags | 7));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
  }
  out.insert(out.end(), record.body.begin(), record.body.end());
  return out;
}

// Clears both per-slot tables together so their indices stay aligned, and points the last-used
// slot back at 0.
void FilterRecordPlanner::Reset() {
  slotKinds_.clear();
  remembered_.clear();
  lastSlot_ = 0;
}

EncodedRecord FilterRecordPlanner::Apply(int kind, uint32_t startOffset, uint32_t length,
                                        uint32_t r0, uint32_t r1, bool newSlot) {
  return Make(kind, startOffset, length, r0, r1, newSlot, false);
}

EncodedRecord FilterRecordPlanner::ResetAndApply(int kind, uint32_t startOffset, uint32_t length,
                                                uint32_t r0, uint32_t r1) {
  return Make(kind, startOffset, length, r0, r1, true, true);
}

EncodedRecord FilterRecordPlanner::Make(int kind, uint32_t startOffset, uint32_t length,
                                       uint32_t r0, uint32_t r1, bool newSlot, bool reset) {
  FilterRecordSpec spec;
  uint32_t slot = 0;
  // A reset empties the tables first, so slot 0 is new below and its code is always sent with slot
  // number 0.
  if (reset) {
    Reset();
    spec.withSlot = true;
    spec.slotNumber = 0;
  } else {
    bool found = false;
    // Reuses the first slot holding the same kind; otherwise the next free index is taken.
    if (!newSlot)
      for (uint32_t s = 0; s < slotKinds_.size() && !found; s++)
        if (slotKinds_[s] == kind) {
          slot = s;
          found = true;
        }
    if (!found)
      slot = static_cast<uint32_t>(slotKinds_.size());
    // The slot number may be left out when it is the last one used (or the
    // very first slot of an empty table).
    spec.withSlot = !(slot == lastSlot_ && (slot < slotKinds_.size() || slot == 0));
    spec.slotNumber = slot + 1;
  }
  // Also true after a reset, since the table is then empty and the slot is 0.
  bool isNew = slot == slotKinds_.size();
  if (isNew) {
    slotKinds_.push_back(kind);
    remembered_.push_back(0);
    spec.sendCode = true;
    spec.code = StandardFilterCode(kind);
  }
  lastSlot_ = slot;
  spec.startOffset = startOffset;
  spec.plus258 = startOffset >= 258 && (startOffset & 1);  // use both forms
  // New slots start with a remembered length of 0, so a zero-length block on a new slot sends no
  // length field.
  if (remembered_[slot] != length) {
    spec.withLength = true;
    spec.blockLength = length;
    remembered_[slot] = length;
  }
  if (kind == kRgb) {
    spec.registerMask = 3;
    spec.registers[0] = r0;
    spec.registers[1] = r1;
  } else if (kind == kAudio || kind == kDelta) {
    spec.registerMask = 1;
    spec.registers[0] = r0;
  }
  return BuildFilterRecord(spec);
}

}  // namespace filterenc
