// The decoder of compression versions 29 and 36: Huffman-coded literals and
// matches over a 4 MB ring window, with tables sent at each block start, PPM
// blocks and filter records (the last two through their own files).
//
// One object decodes one entry at a time; a solid entry continues the state
// the previous entry left (window, tables, recent distances, filters, PPM
// model). It reads packed bytes and writes window spans only through its
// PackedDataIO, includes no Windows header, and reports nothing: every failure
// stops the entry, and the caller's CRC test judges the output.
//
// Window invariants (positions are taken modulo kWindowSize):
//   - the unflushed data is flushedPos .. windowPos; equal positions mean none;
//   - a decoding step starts only with at least kMaxStepOutput bytes of room
//     before flushedPos, so no step overwrites unflushed data or makes the
//     positions meet while data is unflushed;
//   - bytes outside the unflushed span are history that matches may copy.
#pragma once

#include <stdint.h>

#include "core/growable_array.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_record.h"
#include "unpack/filters/filter_vm.h"
#include "unpack/huffman_table.h"
#include "unpack/packed_data_io.h"
#include "unpack/ppm/ppm_model.h"

static const uint32_t kWindowSize = 0x400000;  // 4 MB
static const uint32_t kWindowMask = kWindowSize - 1;
static_assert((kWindowSize & kWindowMask) == 0, "the window is a power-of-two ring");
// Filter applications waiting at once; a record beyond them fails. Blocks
// of real data, one application each, never come near this many within one
// window, but a hostile stream queues millions for a few kilobytes, and
// every flush (each solid entry's end) visits them all.
static const uint32_t kMaxWaitingFilters = 65536;

// Alphabets of the five tables and the 404 code lengths of a block start.
static const uint32_t kMainSymbols = 299;
static const uint32_t kDistanceSymbols = 60;
static const uint32_t kLowDistanceSymbols = 17;
static const uint32_t kRepeatLengthSymbols = 28;
static const uint32_t kPreCodeSymbols = 20;
static const uint32_t kTableLengths = kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kRepeatLengthSymbols;
static_assert(kTableLengths == 404, "a block start sends 404 code lengths");

// Longest output of one decoding step: an LZ match is at most 260 bytes
// (length code 258 plus 2 for a far distance), a PPM match 287 (escape 4:
// 32 + 255). The main loop flushes before a step when less room is left.
static const uint32_t kMaxLzMatch = 260;
static const uint32_t kMaxPpmMatch = 287;
static const uint32_t kMaxStepOutput = kMaxPpmMatch;
static_assert(kMaxStepOutput >= kMaxLzMatch, "the flush margin covers every block type");

// Input margin of the main loop: one LZ step reads at most 64 bits (main code
// 15, length bits 5, distance code 15, 14 direct distance bits, low-distance
// code 15), so a step that starts at or before refillMark = inputEnd - 30 never
// reads past the input, and one that starts at inputEnd (after the final,
// empty refill) reads at most 8 bytes of slack.
static const int32_t kRefillMargin = 30;
static const int32_t kMaxStepInput = 8;
static_assert(kMaxStepInput <= kRefillMargin, "a step fits inside the refill margin");

class Decompressor {
 public:
  explicit Decompressor(PackedDataIO *io);
  ~Decompressor();
  Decompressor(const Decompressor &) = delete;
  Decompressor &operator=(const Decompressor &) = delete;

  // Allocates the zeroed window and resets the state; once, after construction.
  void AllocateWindow();
  // Decodes one entry of version 29 or 36; any other version writes nothing.
  void Decompress(uint32_t version, bool solid);

  static void BuildHuffmanTable(const uint8_t *lengths, HuffmanTable &table, uint32_t count);

  // --- state (fields in the order of the design) ---
  BitReader input;   // main input: a 32 KB window on the entry's packed data
  PackedDataIO *io;  // not owned
  PpmModel ppmModel;  // persists across entries until a block asks for a new one
  int32_t ppmEscapeChar;
  // Where DecodePpmStep's literals stop; the model's input lowers it to the
  // window's start once the read position passes refillMark.
  uint8_t *ppmLiteralEnd;
  FilterVm filterVm;
  BitReader filterInput;                       // one filter record's bytes, for parsing
  GrowableArray<FilterRecord *> filterSlots;   // slot definitions; the index is the slot
  GrowableArray<FilterRecord *> filterQueue;   // applications in arrival order; null = free
  // 1 while the queue's applications fill places 0 .. queueFilled - 1 and
  // the places after them are free; a flush that empties a place clears it.
  uint8_t queueCompact;
  uint32_t queueFilled;
  GrowableArray<uint32_t> rememberedLengths;   // one block length per slot
  uint32_t lastFilterSlot;
  uint8_t haveTables;  // a following solid entry may go on without a block start
  HuffmanTable mainTable;
  LiteralPairTable mainPairs;  // made with mainTable, for the hot loop
  // Tests: 1 keeps the hot loop to the plain loop's literal path (the pair
  // table unused), which every faster path must match symbol for symbol.
  uint8_t singleLiterals;
  HuffmanTable distanceTable;
  HuffmanTable lowDistanceTable;
  HuffmanTable repeatLengthTable;
  HuffmanTable preCodeTable;
  uint32_t recentDistances[4];  // newest first
  uint32_t lastDistance;
  uint32_t lastLength;  // 0: no match yet
  uint32_t windowPos;
  uint32_t flushedPos;
  int32_t inputEnd;    // valid bytes in input.buffer
  int32_t refillMark;  // inputEnd - kRefillMargin
  uint8_t previousLengths[kTableLengths];
  uint32_t blockType;  // kLzBlock or kPpmBlock
  uint8_t *window;
  int64_t expectedSize;
  int64_t writtenSize;
  uint32_t prevLowDistance;
  int32_t lowDistanceRepeats;

  enum : uint32_t { kLzBlock = 0, kPpmBlock = 1 };

  // --- inside the subsystem ---
  void DecodeFile(bool solid);
  void ResetState(bool solid);
  bool ReadBlockTables();
  bool HandleEndOfBlock();
  void CopyMatch(uint32_t length, uint32_t distance);
  void PushRepeatDistance(uint32_t distance) {
    recentDistances[3] = recentDistances[2];
    recentDistances[2] = recentDistances[1];
    recentDistances[1] = recentDistances[0];
    recentDistances[0] = distance;
  }
  bool RefillInput();
  int32_t NextInputByte();
  void WriteOutput(const uint8_t *data, uint32_t size);
  uint32_t DecodeSymbol(const HuffmanTable &table) {
    uint32_t length;
    uint32_t symbol = DecodeHuffman(table, input.Peek16(), &length);
    input.Skip(length);
    return symbol;
  }

  // Bytes that can be written at windowPos without reaching unflushed data.
  uint32_t WindowRoom() const { return (flushedPos - windowPos - 1) & kWindowMask; }

  // LZ symbols until the input margin or the window room runs out, or the
  // block type changes; false stops the entry (lz_decode.cpp).
  bool DecodeLzSymbols();
  // Stores the hot loop's position back: next is the first byte not yet in
  // its accumulator, avail the bits of it still unread.
  void SyncInput(const uint8_t *next, uint32_t avail, uint32_t wp) {
    uint32_t pos = (uint32_t)(next - input.buffer) * 8 - avail;
    input.bytePos = (int32_t)(pos >> 3);
    input.bitPos = pos & 7;
    windowPos = wp;
  }

  // PPM blocks (decompressor_ppm.cpp): the block start after the flags bit,
  // one step of a PPM block (false stops the entry), one byte after an escape.
  bool StartPpmBlock();
  bool DecodePpmStep();
  int32_t DecodePpmByte();

  // Filter records and the window flush (filter_records.cpp).
  bool ReadFilterFromLz();
  bool ReadFilterFromPpm();
  void ResetFilters();
  void FlushWindow();
  void WriteWindowSpan(uint32_t start, uint32_t end);
  bool AddFilter(uint8_t flags, const uint8_t *bytes, int32_t length);
  bool ReadFilterTail(uint8_t flags, FilterRecord *app, FilterRecord *def, bool newSlot);
  void RunFilterProgram(FilterProgram *program);
  void RunFilterApplication(FilterRecord *app);
};
