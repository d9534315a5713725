// The filter machine: 256 KB of memory, registers R0..R7 and flags, and the
// prepared filter programs that the decoder hands to it.
//
// The compressor sends every filter as a small program. We never interpret
// general programs: the seven standard filters are recognised once, by the
// length and CRC-32 of their code, and run natively; any other code decodes
// to an instruction list whose walk ends at its first return, so its block
// passes through unchanged. The instruction list is still decoded in full,
// since a slot's static data and instruction count come from that decode.
//
// Memory map (offsets into `memory`):
//   0x00000-0x3BFFF work area: the block is lent at 0, moved output follows it
//   0x3C000-0x3DFFF global area: 64-byte header, user global, static data
//   0x3E000-0x3FFFF unused (stack space nobody pushes onto)
//   0x40000-0x40003 spare, so a 32-bit word at any address < 0x40000 fits
// Portable: no Windows header, so the decoder core also builds natively.
#pragma once

#include <stdint.h>

#include "core/growable_array.h"
#include "unpack/bit_reader.h"

const uint32_t kVmMemorySize = 0x40000;
const uint32_t kVmAddressMask = kVmMemorySize - 1;
const uint32_t kVmWorkAreaSize = 0x3C000;
const uint32_t kVmGlobalAddress = 0x3C000;
const uint32_t kVmGlobalAreaSize = 0x2000;
const uint32_t kVmGlobalHeaderSize = 0x40;
const uint32_t kVmUserGlobalLimit = kVmGlobalAreaSize - kVmGlobalHeaderSize;  // 8,128
const uint32_t kVmCodeBufferLimit = 32768;  // code bytes the code input can hold

static_assert((kVmMemorySize & kVmAddressMask) == 0, "memory size is a power of two");
static_assert(kVmWorkAreaSize == kVmGlobalAddress, "global area follows the work area");
static_assert(kVmGlobalAddress + kVmGlobalAreaSize <= kVmMemorySize, "global area inside memory");
static_assert(kVmUserGlobalLimit == 8128, "user global data limit");

// Words of the global-area header (offsets from kVmGlobalAddress).
const uint32_t kVmHeaderRegisters = 0x00;    // R0..R6 as the record set them
const uint32_t kVmHeaderBlockLength = 0x1C;  // in: block length; out: filtered length
const uint32_t kVmHeaderBlockAddress = 0x20; // in: 0; out: filtered block address
const uint32_t kVmHeaderPositionLow = 0x24;  // output position of the block, low word
const uint32_t kVmHeaderPositionHigh = 0x28; // and high word
const uint32_t kVmHeaderExecCount = 0x2C;    // the slot's use count
const uint32_t kVmHeaderKeepSize = 0x30;     // out: user global bytes to keep

enum StandardFilterType {
  kFilterNone = 0,
  kFilterX86Call = 1,      // E8
  kFilterX86CallJump = 2,  // E8 and E9
  kFilterIa64 = 3,
  kFilterRgb = 4,
  kFilterAudio = 5,
  kFilterDelta = 6,
  kFilterEscape = 7,
};

// Operand kinds; `address` is the register for kinds 0 and 2 with a base
// register, else the operand's own `data`. Nothing ever dereferences it: no
// opcode other than return and the standard-filter call is executed.
enum VmOperandType { kOpRegister = 0, kOpImmediate = 1, kOpMemory = 2, kOpNone = 3 };

const int32_t kVmOpReturn = 22;
const int32_t kVmOpStandardFilter = 40;  // our own: operand 1 data = StandardFilterType
const int32_t kVmOpcodeCount = 40;       // opcodes 0..39 can be coded

struct VmOperand {
  int32_t type;
  uint32_t data;
  uint32_t displacement;
  uint32_t *address;
};

struct VmInstruction {
  int32_t opcode;
  uint8_t byteMode;
  VmOperand operand1;
  VmOperand operand2;
};

// A prepared program. In a slot definition it owns the decoded instructions
// and static data; in a queued application `altCommands` borrows the
// definition's list and `globalData` holds the 64-byte header plus user data.
struct FilterProgram {
  FilterProgram();
  ~FilterProgram();

  GrowableArray<VmInstruction> commands;
  VmInstruction *altCommands;  // not owned
  int32_t commandCount;
  GrowableArray<uint8_t> globalData;
  GrowableArray<uint8_t> staticData;
  uint32_t initRegisters[7];
  uint8_t *filteredData;  // into the machine's memory, valid until the next run
  uint32_t filteredDataSize;

 private:
  FilterProgram(const FilterProgram &);
  FilterProgram &operator=(const FilterProgram &);
};

class FilterVm {
 public:
  FilterVm();
  ~FilterVm();

  // Allocates the memory on first use; it is never cleared afterwards.
  void Init();
  // Copies into memory, cut at 0x40000; overlapping ranges are fine.
  void CopyToMemory(uint32_t position, const uint8_t *source, uint32_t size);
  void DecodeProgram(const uint8_t *code, uint32_t length, FilterProgram *program);
  static StandardFilterType IdentifyStandardFilter(const uint8_t *code, uint32_t length);
  void RunProgram(FilterProgram *program);
  bool StepInstructions(VmInstruction *list, int32_t count);
  void DecodeOperand(VmOperand *operand, bool byteMode);

  // Standard filters (standard_filters.cpp).
  void RunStandardFilter(int32_t type);
  static uint32_t GetBits(const uint8_t *data, uint32_t bitPos, uint32_t count);
  static void SetBits(uint8_t *data, uint32_t value, uint32_t bitPos, uint32_t count);

  BitReader codeInput;
  uint8_t *memory;  // kVmMemorySize + 4 bytes, null until Init
  uint32_t R[8];    // R7 is the stack pointer
  uint32_t flags;

 private:
  void FilterX86(bool jumpsToo);
  void FilterIa64();
  void FilterRgb();
  void FilterAudio();
  void FilterDelta();
  void FilterEscape();
  uint32_t ReadGlobalWord(uint32_t offset) const;
  void WriteGlobalWord(uint32_t offset, uint32_t value);

  FilterVm(const FilterVm &);
  FilterVm &operator=(const FilterVm &);
};

// One variable-length number, most significant bit first (2-bit form tag,
// then 4, 8, 4+8, 16 or 32 bits). Used by filter codes and filter records.
uint32_t ReadVmNumber(BitReader &input);

inline void StoreUInt32LE(uint8_t *address, uint32_t value) {
  address[0] = static_cast<uint8_t>(value);
  address[1] = static_cast<uint8_t>(value >> 8);
  address[2] = static_cast<uint8_t>(value >> 16);
  address[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t LoadUInt32LE(const uint8_t *address) {
  return static_cast<uint32_t>(address[0]) | (static_cast<uint32_t>(address[1]) << 8) |
         (static_cast<uint32_t>(address[2]) << 16) | (static_cast<uint32_t>(address[3]) << 24);
}
