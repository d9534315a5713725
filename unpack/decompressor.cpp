// The decoder's life cycle and its slow paths: construction and window,
// the per-entry reset, the main loop, block starts with their code-length
// tables, block and entry ends, the input refill and the clamped output.
//
// The hot LZ symbol loop lives in lz_decode.cpp; the main loop here only runs
// the tests that happen once per batch of symbols (input margin, window room,
// expected size) and dispatches on the block type.
#include "unpack/decompressor.h"

#include <stdlib.h>
#include <string.h>

#include "errors/error_reporter.h"

Decompressor::Decompressor(PackedDataIO *dataIo)
    : io(dataIo), ppmLiteralEnd(nullptr), singleLiterals(0), window(nullptr), expectedSize(0) {
  ResetState(false);
  prevLowDistance = 0;
  lowDistanceRepeats = 0;
}

Decompressor::~Decompressor() {
  free(window);
  window = nullptr;
  ResetFilters();
}

void Decompressor::AllocateWindow() {
  if (window == nullptr) {
    window = (uint8_t *)calloc(1, kWindowSize);
    if (window == nullptr) ErrorReporter::FailOutOfMemory();
  }
  ResetState(false);
}

void Decompressor::Decompress(uint32_t version, bool solid) {
  if (window == nullptr) return;
  if (version == 29 || version == 36) DecodeFile(solid);
}

void Decompressor::ResetState(bool solid) {
  if (!solid) {
    haveTables = 0;
    memset(recentDistances, 0, sizeof(recentDistances));
    lastDistance = 0;
    lastLength = 0;
    memset(previousLengths, 0, sizeof(previousLengths));
    ClearHuffmanTable(mainTable);
    ClearLiteralPairs(mainPairs);
    ClearHuffmanTable(distanceTable);
    ClearHuffmanTable(lowDistanceTable);
    ClearHuffmanTable(repeatLengthTable);
    ClearHuffmanTable(preCodeTable);
    windowPos = 0;
    flushedPos = 0;
    ppmEscapeChar = 2;
    blockType = kLzBlock;
    ResetFilters();
  }
  input.bytePos = 0;
  input.bitPos = 0;
  writtenSize = 0;
  inputEnd = 0;
  refillMark = 0;
}

void Decompressor::DecodeFile(bool solid) {
  ResetState(solid);
  if (!RefillInput()) return;
  if ((!solid || !haveTables) && !ReadBlockTables()) return;
  for (;;) {
    windowPos &= kWindowMask;
    if (input.bytePos > refillMark && !RefillInput()) break;
    if (WindowRoom() < kMaxStepOutput) {
      FlushWindow();
      if (writtenSize > expectedSize) return;
      // Only a filter block that can never complete keeps the window full;
      // decoding on would overwrite it, so the entry stops here.
      if (WindowRoom() < kMaxStepOutput) return;
    }
    bool goOn = blockType == kPpmBlock ? DecodePpmStep() : DecodeLzSymbols();
    if (!goOn) break;
  }
  FlushWindow();
}

// Block start: byte alignment, then a PPM flags byte (first bit 1) or an LZ
// table set: keep flag, 20 pre-code lengths, 404 code lengths coded by the
// pre-code as deltas to the previous lengths and runs.
bool Decompressor::ReadBlockTables() {
  // The pre-code takes at most 2 + 20 * 8 bits; 25 bytes cover it and the byte
  // alignment.
  if (input.bytePos > inputEnd - 25 && !RefillInput()) return false;
  input.AlignToByte();
  uint32_t bits = input.Peek16();
  if (bits & 0x8000) {
    blockType = kPpmBlock;
    return StartPpmBlock();
  }
  blockType = kLzBlock;
  prevLowDistance = 0;
  lowDistanceRepeats = 0;
  if (!(bits & 0x4000)) memset(previousLengths, 0, sizeof(previousLengths));
  input.Skip(2);

  uint8_t preLengths[kPreCodeSymbols];
  for (uint32_t i = 0; i < kPreCodeSymbols;) {
    uint32_t length = input.ReadBits(4);
    if (length == 15) {
      uint32_t zeros = input.ReadBits(4);
      if (zeros == 0) {
        preLengths[i++] = 15;
      } else {
        for (zeros += 2; zeros > 0 && i < kPreCodeSymbols; zeros--) preLengths[i++] = 0;
      }
    } else {
      preLengths[i++] = (uint8_t)length;
    }
  }
  BuildHuffmanTable(preLengths, preCodeTable, kPreCodeSymbols);

  uint8_t lengths[kTableLengths];
  for (uint32_t i = 0; i < kTableLengths;) {
    // One pre-code symbol with its run bits is at most 22 bits.
    if (input.bytePos > inputEnd - 5 && !RefillInput()) return false;
    uint32_t symbol = DecodeSymbol(preCodeTable);
    if (symbol < 16) {
      lengths[i] = (uint8_t)((previousLengths[i] + symbol) & 15);
      i++;
    } else if (symbol < 18) {
      uint32_t count = symbol == 16 ? 3 + input.ReadBits(3) : 11 + input.ReadBits(7);
      // A repeat at position 0 has nothing before it; it repeats length 0.
      uint8_t repeated = i > 0 ? lengths[i - 1] : 0;
      for (; count > 0 && i < kTableLengths; count--) lengths[i++] = repeated;
    } else {
      uint32_t count = symbol == 18 ? 3 + input.ReadBits(3) : 11 + input.ReadBits(7);
      for (; count > 0 && i < kTableLengths; count--) lengths[i++] = 0;
    }
  }
  haveTables = 1;
  if (input.bytePos > inputEnd) return false;

  BuildHuffmanTable(lengths, mainTable, kMainSymbols);
  BuildLiteralPairs(mainTable, mainPairs);
  BuildHuffmanTable(lengths + kMainSymbols, distanceTable, kDistanceSymbols);
  BuildHuffmanTable(lengths + kMainSymbols + kDistanceSymbols, lowDistanceTable, kLowDistanceSymbols);
  BuildHuffmanTable(lengths + kMainSymbols + kDistanceSymbols + kLowDistanceSymbols, repeatLengthTable,
                    kRepeatLengthSymbols);
  memcpy(previousLengths, lengths, sizeof(previousLengths));
  return true;
}

// Symbol 256: bit 1 starts a new block within the entry; bits 0, x end the
// entry, x = 1 asking the next solid entry to begin with a block start.
bool Decompressor::HandleEndOfBlock() {
  uint32_t bits = input.Peek16();
  if (bits & 0x8000) {
    input.Skip(1);
    haveTables = 0;
    return ReadBlockTables();
  }
  input.Skip(2);
  haveTables = (bits & 0x4000) ? 0 : 1;
  return false;
}

// Keeps the unread input at the buffer start once more than half is consumed,
// and fills the rest in multiples of 16 bytes. A channel may hand over fewer
// bytes than asked, so the reads go on until the request is met or the
// channel has no more (0) or fails (-1). No more packed data is success:
// decoding goes on with what is left, and the next refill fails once the read
// position has passed the end.
bool Decompressor::RefillInput() {
  int32_t unread = inputEnd - input.bytePos;
  if (unread < 0) return false;
  if (input.bytePos > BitReader::kInputCapacity / 2) {
    if (unread > 0) memmove(input.buffer, input.buffer + input.bytePos, (size_t)unread);
    input.bytePos = 0;
    inputEnd = unread;
  }
  int32_t want = (BitReader::kInputCapacity - inputEnd) & ~15;
  bool failed = false;
  while (want > 0) {
    int32_t count = io->ReadPacked(input.buffer + inputEnd, (uint32_t)want);
    if (count < 0) {
      failed = true;
      break;
    }
    if (count == 0) break;
    if (count > want) count = want;
    inputEnd += count;
    want -= count;
  }
  // Bytes past the input read as zeros, whatever earlier reads left there, so
  // that a damaged stream decodes alike however its bytes arrived. Reads reach
  // at most 40 bytes past the input (see BitReader).
  int32_t tail = BitReader::kBufferSize - inputEnd;
  if (tail > BitReader::kMaxOverrun + 16) tail = BitReader::kMaxOverrun + 16;
  memset(input.buffer + inputEnd, 0, (size_t)tail);
  refillMark = inputEnd - kRefillMargin;
  return !failed;
}

// The PPM model's byte source. Past the end of the input it yields zeros while
// still advancing (to a bound), so the main loop's next refill sees the overrun
// and stops the entry.
int32_t Decompressor::NextInputByte() {
  if (input.bytePos > BitReader::kInputCapacity - kRefillMargin) RefillInput();
  if (input.bytePos < inputEnd) return input.buffer[input.bytePos++];
  if (input.bytePos < BitReader::kInputCapacity + BitReader::kMaxOverrun) input.bytePos++;
  return 0;
}

void Decompressor::WriteOutput(const uint8_t *data, uint32_t size) {
  if (writtenSize >= expectedSize || size == 0) return;
  int64_t left = expectedSize - writtenSize;
  uint32_t count = (int64_t)size < left ? size : (uint32_t)left;
  io->WriteUnpacked(data, count);
  writtenSize += size;
}
