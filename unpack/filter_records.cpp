// Filter records and the window flush.
//
// A record (after LZ symbol 257 or PPM escape code 3) names a slot, a block
// of the window and the registers for one filter run. It becomes a queued
// application; the slot's definition holds the program, decoded once when
// the slot is first used. The flush writes the unflushed window span and, for
// each queued block that is complete, lends the block to the filter machine,
// runs it (and any chained application on the same block) and writes the
// filtered result in the block's place.
//
// Records whose block cannot be filtered here are ignored rather than run:
// a start offset of a whole window or more, or a block longer than the
// machine's work area. The record is parsed in full and its slot state kept,
// so the stream stays in step; the block passes unfiltered and the entry
// fails its CRC test. This keeps every block that reaches the machine inside
// its memory and lets every queued block complete before the window fills.
// Filtered output is clamped to the entry's expected size like the window
// spans, so no stream can make an entry longer than its header says.
#include <new>
#include <string.h>

#include "errors/error_reporter.h"
#include "unpack/decompressor.h"

namespace {

const uint32_t kMaxFilterSlots = 1025;  // slot numbers 0..1024
const uint32_t kMaxFilterCodeLength = 65536;  // codes of 1..65,535 bytes
const uint32_t kRecordBlockOffset = 258;
// Reads of code and global bytes stop this far before the end of the record
// input's 32 KB, so each look stays inside the bytes that were copied in.
const int32_t kRecordByteMargin = 3;

enum : uint8_t {
  kRecordHasSlot = 0x80,
  kRecordStartPlus258 = 0x40,
  kRecordHasLength = 0x20,
  kRecordHasRegisters = 0x10,
  kRecordHasGlobal = 0x08,
  kRecordLengthCode = 0x07,
};

inline uint32_t ReadByte(BitReader &in) { return in.ReadBits(8); }

}  // namespace

FilterRecord *NewFilterRecord() {
  FilterRecord *record = new (std::nothrow) FilterRecord;
  if (record == nullptr)
    ErrorReporter::FailOutOfMemory();
  return record;
}

void FilterRecord::Destroy(bool free) {
  program.commands.Clear();
  program.globalData.Clear();
  program.staticData.Clear();
  if (free)
    delete this;
}

bool Decompressor::ReadFilterFromLz() {
  uint32_t flags = input.ReadBits(8);
  uint32_t length = (flags & kRecordLengthCode) + 1;
  if (length == 7)
    length = input.ReadBits(8) + 7;
  else if (length == 8)
    length = input.ReadBits(16);
  // The record bytes go straight into the record input; bytes past its
  // 32 KB are read and dropped.
  for (uint32_t i = 0; i < length; i++) {
    if (input.bytePos >= inputEnd - 1 && !RefillInput() && i + 1 < length)
      return false;
    uint8_t b = static_cast<uint8_t>(input.ReadBits(8));
    if (i < static_cast<uint32_t>(BitReader::kInputCapacity))
      filterInput.buffer[i] = b;
  }
  return AddFilter(static_cast<uint8_t>(flags), filterInput.buffer, static_cast<int32_t>(length));
}

bool Decompressor::ReadFilterFromPpm() {
  int32_t flags = DecodePpmByte();
  if (flags == -1)
    return false;
  uint32_t length = (flags & kRecordLengthCode) + 1;
  if (length == 7) {
    int32_t b = DecodePpmByte();
    if (b == -1)
      return false;
    length = static_cast<uint32_t>(b) + 7;
  } else if (length == 8) {
    int32_t high = DecodePpmByte();
    if (high == -1)
      return false;
    int32_t low = DecodePpmByte();
    if (low == -1)
      return false;
    length = static_cast<uint32_t>(high) * 256 + static_cast<uint32_t>(low);
  }
  for (uint32_t i = 0; i < length; i++) {
    int32_t b = DecodePpmByte();
    if (b == -1)
      return false;
    if (i < static_cast<uint32_t>(BitReader::kInputCapacity))
      filterInput.buffer[i] = static_cast<uint8_t>(b);
  }
  return AddFilter(static_cast<uint8_t>(flags), filterInput.buffer, static_cast<int32_t>(length));
}

bool Decompressor::AddFilter(uint8_t flags, const uint8_t *bytes, int32_t length) {
  BitReader &in = filterInput;
  in.bytePos = 0;
  in.bitPos = 0;
  uint32_t copied = length < BitReader::kInputCapacity ? static_cast<uint32_t>(length)
                                                       : static_cast<uint32_t>(BitReader::kInputCapacity);
  if (bytes != in.buffer && length > 0)
    memcpy(in.buffer, bytes, copied);
  filterVm.Init();

  uint32_t slot = lastFilterSlot;
  if (flags & kRecordHasSlot) {
    uint32_t number = ReadVmNumber(in);
    if (number == 0) {
      ResetFilters();
      slot = 0;
    } else {
      slot = number - 1;
    }
  }
  if (slot > filterSlots.size || slot > rememberedLengths.size)
    return false;
  lastFilterSlot = slot;
  const bool newSlot = slot == filterSlots.size;

  FilterRecord *app = NewFilterRecord();
  FilterRecord *def;
  if (newSlot) {
    if (slot >= kMaxFilterSlots) {
      app->Destroy(true);
      return false;
    }
    def = NewFilterRecord();
    filterSlots.Push(def);
    rememberedLengths.Push(0);
    app->parentSlot = filterSlots.size - 1;
  } else {
    def = filterSlots.data[slot];
    app->parentSlot = slot;
    def->execCount++;
  }

  // Queue: filled places to the front in order, then the first free place.
  // Only a flush leaves gaps; without one the queue is already in that
  // shape, and a stream of records for blocks far ahead must not pay a walk
  // over every waiting application per record.
  if (!queueCompact) {
    uint32_t filled = 0;
    for (uint32_t i = 0; i < filterQueue.size; i++)
      if (filterQueue.data[i] != nullptr)
        filterQueue.data[filled++] = filterQueue.data[i];
    for (uint32_t i = filled; i < filterQueue.size; i++)
      filterQueue.data[i] = nullptr;
    queueFilled = filled;
    queueCompact = 1;
  }
  uint32_t place = queueFilled;
  if (place >= kMaxWaitingFilters) {
    app->Destroy(true);
    return false;
  }
  if (place == filterQueue.size)
    filterQueue.Push(app);
  else
    filterQueue.data[place] = app;
  queueFilled = place + 1;
  app->execCount = def->execCount;

  uint64_t startOffset = ReadVmNumber(in);
  if (flags & kRecordStartPlus258)
    startOffset += kRecordBlockOffset;
  const uint32_t start = static_cast<uint32_t>(startOffset);
  app->blockStart = (windowPos + start) & kWindowMask;
  if (flags & kRecordHasLength) {
    app->blockLength = ReadVmNumber(in);
    rememberedLengths.data[slot] = app->blockLength;
  } else {
    app->blockLength = rememberedLengths.data[slot];
  }
  app->nextWindow = flushedPos != windowPos && ((flushedPos - windowPos) & kWindowMask) <= start;

  bool complete = ReadFilterTail(flags, app, def, newSlot);
  if (startOffset >= kWindowSize || app->blockLength > kVmWorkAreaSize) {
    filterQueue.data[place] = nullptr;
    queueFilled = place;  // it was the last one: the queue keeps its shape
    app->Destroy(true);
  }
  return complete;
}

// Registers, the code of a new slot and the global data of one record
// (AddFilter has queued the application already).
bool Decompressor::ReadFilterTail(uint8_t flags, FilterRecord *app, FilterRecord *def, bool newSlot) {
  BitReader &in = filterInput;
  uint32_t *regs = app->program.initRegisters;
  memset(regs, 0, sizeof(app->program.initRegisters));
  regs[3] = kVmGlobalAddress;
  regs[4] = app->blockLength;
  regs[5] = app->execCount;
  if (flags & kRecordHasRegisters) {
    uint32_t mask = in.ReadBits(7);
    for (uint32_t i = 0; i < 7; i++)
      if (mask & (1u << i))
        regs[i] = ReadVmNumber(in);
  }

  if (newSlot) {
    uint32_t codeLength = ReadVmNumber(in);
    if (codeLength == 0 || codeLength >= kMaxFilterCodeLength)
      return false;
    GrowableArray<uint8_t> code(codeLength);
    for (uint32_t i = 0; i < codeLength; i++) {
      if (in.bytePos + kRecordByteMargin >= BitReader::kInputCapacity)
        return false;
      code.data[i] = static_cast<uint8_t>(ReadByte(in));
    }
    filterVm.DecodeProgram(code.data, codeLength, &def->program);
  }
  app->program.altCommands = def->program.commands.data;
  app->program.commandCount = def->program.commandCount;
  uint32_t staticSize = def->program.staticData.size;
  if (staticSize > 0 && staticSize < kVmGlobalAreaSize) {
    app->program.staticData.SetSize(staticSize);
    memcpy(app->program.staticData.data, def->program.staticData.data, staticSize);
  }

  GrowableArray<uint8_t> &global = app->program.globalData;
  global.SetSize(kVmGlobalHeaderSize);
  memset(global.data, 0, kVmGlobalHeaderSize);
  for (uint32_t i = 0; i < 7; i++)
    StoreUInt32LE(global.data + kVmHeaderRegisters + 4 * i, regs[i]);
  StoreUInt32LE(global.data + kVmHeaderBlockLength, app->blockLength);
  StoreUInt32LE(global.data + kVmHeaderExecCount, app->execCount);

  if (flags & kRecordHasGlobal) {
    if (in.bytePos + kRecordByteMargin >= BitReader::kInputCapacity)
      return false;
    uint32_t size = ReadVmNumber(in);
    if (size > kVmUserGlobalLimit)
      return false;
    global.SetSize(kVmGlobalHeaderSize + size);
    for (uint32_t i = 0; i < size; i++) {
      if (in.bytePos + kRecordByteMargin >= BitReader::kInputCapacity)
        return false;
      global.data[kVmGlobalHeaderSize + i] = static_cast<uint8_t>(ReadByte(in));
    }
  }

  return true;
}

void Decompressor::ResetFilters() {
  rememberedLengths.Clear();
  lastFilterSlot = 0;
  for (uint32_t i = 0; i < filterSlots.size; i++)
    if (filterSlots.data[i] != nullptr)
      filterSlots.data[i]->Destroy(true);
  filterSlots.SetSize(0);
  for (uint32_t i = 0; i < filterQueue.size; i++)
    if (filterQueue.data[i] != nullptr)
      filterQueue.data[i]->Destroy(true);
  filterQueue.SetSize(0);
  queueFilled = 0;
  queueCompact = 1;
}

void Decompressor::RunFilterProgram(FilterProgram *program) {
  if (program->globalData.size < kVmGlobalHeaderSize)
    return;  // never prepared: its output stays empty
  program->initRegisters[6] = static_cast<uint32_t>(writtenSize);
  StoreUInt32LE(program->globalData.data + kVmHeaderPositionLow, static_cast<uint32_t>(writtenSize));
  StoreUInt32LE(program->globalData.data + kVmHeaderPositionHigh,
                static_cast<uint32_t>(static_cast<uint64_t>(writtenSize) >> 32));
  filterVm.RunProgram(program);
}

// One run of an application, lending its slot's kept global data and taking
// back what the run asks to keep.
void Decompressor::RunFilterApplication(FilterRecord *app) {
  GrowableArray<uint8_t> &kept = filterSlots.data[app->parentSlot]->program.globalData;
  GrowableArray<uint8_t> &global = app->program.globalData;
  if (kept.size > kVmGlobalHeaderSize) {
    global.SetSize(kept.size);
    memcpy(global.data + kVmGlobalHeaderSize, kept.data + kVmGlobalHeaderSize,
           kept.size - kVmGlobalHeaderSize);
  }
  RunFilterProgram(&app->program);
  if (global.size > kVmGlobalHeaderSize) {
    if (kept.size < global.size)
      kept.SetSize(global.size);
    memcpy(kept.data + kVmGlobalHeaderSize, global.data + kVmGlobalHeaderSize,
           global.size - kVmGlobalHeaderSize);
  } else {
    kept.SetSize(0);
  }
}

// Entry: flushedPos..windowPos is the unflushed data. Every queued block that
// begins inside it and is complete is filtered and written; the flush stops
// at the first block that is not complete yet, leaving flushedPos at its
// start. Blocks reaching the machine are at most kVmWorkAreaSize bytes (see
// AddFilter), so such a block always completes before the window fills.
void Decompressor::FlushWindow() {
  uint32_t pos = flushedPos;
  uint32_t room = (windowPos - pos) & kWindowMask;
  for (uint32_t i = 0; i < filterQueue.size; i++) {
    FilterRecord *app = filterQueue.data[i];
    if (app == nullptr)
      continue;
    if (app->nextWindow) {
      app->nextWindow = 0;
      continue;
    }
    const uint32_t blockStart = app->blockStart;
    const uint32_t blockLength = app->blockLength;
    if (((blockStart - pos) & kWindowMask) >= room)
      continue;
    if (pos != blockStart) {
      WriteWindowSpan(pos, blockStart);
      pos = blockStart;
      room = (windowPos - pos) & kWindowMask;
    }
    if (blockLength > room) {
      for (uint32_t j = i + 1; j < filterQueue.size; j++)
        if (filterQueue.data[j] != nullptr)
          filterQueue.data[j]->nextWindow = 0;
      flushedPos = pos;
      return;
    }

    const uint32_t toWindowEnd = kWindowSize - blockStart;
    if (blockLength <= toWindowEnd) {
      filterVm.CopyToMemory(0, window + blockStart, blockLength);
    } else {
      filterVm.CopyToMemory(0, window + blockStart, toWindowEnd);
      filterVm.CopyToMemory(toWindowEnd, window, blockLength - toWindowEnd);
    }
    RunFilterApplication(app);
    const uint8_t *data = app->program.filteredData;
    uint32_t size = app->program.filteredDataSize;
    app->Destroy(true);
    filterQueue.data[i] = nullptr;
    queueCompact = 0;

    // Chained filters on the same block run over the previous one's output.
    while (i + 1 < filterQueue.size) {
      FilterRecord *next = filterQueue.data[i + 1];
      if (next == nullptr || next->blockStart != blockStart || next->blockLength != size ||
          next->nextWindow)
        break;
      filterVm.CopyToMemory(0, data, size);
      RunFilterApplication(next);
      data = next->program.filteredData;
      size = next->program.filteredDataSize;
      next->Destroy(true);
      filterQueue.data[++i] = nullptr;
    }

    // Through the expected-size clamp like every other output: a block that
    // reaches past the entry's size must not make the entry longer.
    WriteOutput(data, size);
    pos = (blockStart + blockLength) & kWindowMask;
    room = (windowPos - pos) & kWindowMask;
  }
  WriteWindowSpan(pos, windowPos);
  flushedPos = windowPos;
}

void Decompressor::WriteWindowSpan(uint32_t start, uint32_t end) {
  if (end < start) {
    WriteOutput(window + start, kWindowSize - start);
    WriteOutput(window, end);
  } else {
    WriteOutput(window + start, end - start);
  }
}
