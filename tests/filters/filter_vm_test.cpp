// The filter machine: variable-length numbers, code decoding (check byte,
// standard filter recognition, static data, opcodes, jump targets) and the
// run's handling of the header words, global and static data.
#include <gtest/gtest.h>

#include "filter_test_util.h"

using filterenc::BitWriter;
using filtertest::BitsConsumed;
using filtertest::LoadBits;

namespace {

// A coded number: write appends its bits, value is what ReadVmNumber must return, and bits is how
// many bits the read must consume after any leading filler.
struct NumberCase {
  const char *name;
  void (*write)(BitWriter &);
  uint32_t value;
  uint32_t bits;
};

// A 2-bit selector picks the form: 0 gives 4 bits, 1 a byte, 2 16 bits and 3 32 bits. In the byte
// form a first nibble of zero means 8 more bits follow as a negative value, so "negative -256"
// reads 0xFFFFFF00 from 2 + 4 + 8 = 14 bits.
const NumberCase kNumberCases[] = {
    {"four bits", [](BitWriter &w) { w.Bits(0, 2); w.Bits(9, 4); }, 9, 6},
    {"byte 16", [](BitWriter &w) { w.Bits(1, 2); w.Bits(1, 4); w.Bits(0, 4); }, 16, 10},
    {"byte 255", [](BitWriter &w) { w.Bits(1, 2); w.Bits(0xFF, 8); }, 255, 10},
    {"negative -1", [](BitWriter &w) { w.Bits(1, 2); w.Bits(0, 4); w.Bits(0xFF, 8); }, 0xFFFFFFFFu, 14},
    {"negative -256", [](BitWriter &w) { w.Bits(1, 2); w.Bits(0, 4); w.Bits(0, 8); }, 0xFFFFFF00u, 14},
    {"16 bits", [](BitWriter &w) { w.Bits(2, 2); w.Bits(0xBEEF, 16); }, 0xBEEF, 18},
    {"32 bits", [](BitWriter &w) { w.Bits(3, 2); w.Bits(0xDEADBEEFu, 32); }, 0xDEADBEEFu, 34},
};

TEST(ReadVmNumber, AllFormsAtEveryBitOffset) {
  for (const NumberCase &c : kNumberCases) {
    for (uint32_t offset = 0; offset < 8; offset++) {
      BitWriter w;
      // Filler of `offset` bits taken from 0x55, so the number starts at every position inside a
      // byte; the reader skips them before the read.
      w.Bits(0x55, offset);
      c.write(w);
      w.Bits(0xFFFF, 16);  // what follows must not leak into the value
      BitReader r;
      LoadBits(r, w.Bytes());
      r.Skip(offset);
      EXPECT_EQ(c.value, ReadVmNumber(r)) << c.name << " at " << offset;
      EXPECT_EQ(offset + c.bits, BitsConsumed(r)) << c.name << " at " << offset;
    }
  }
}

TEST(ReadVmNumber, WriterShortestFormsReadBack) {
  // Values on each side of the form boundaries: 15/16 leave the nibble form, 255/256 the byte
  // form, 65535/65536 the 16-bit form, and 0xFFFFFEFF/0xFFFFFF00 straddle the lowest value the
  // negative byte form carries.
  const uint32_t values[] = {0, 15, 16, 255, 256, 65535, 65536, 0xFFFFFEFFu, 0xFFFFFF00u, 0xFFFFFFFFu};
  BitWriter w;
  for (uint32_t v : values)
    w.Number(v);
  BitReader r;
  LoadBits(r, w.Bytes());
  for (uint32_t v : values)
    EXPECT_EQ(v, ReadVmNumber(r));
  // Equal totals show each value was read from exactly the bits the writer spent on it, with no
  // form read longer or shorter.
  EXPECT_EQ(w.BitCount(), BitsConsumed(r));
}

// A code from bits: byte 0 becomes the check byte over the rest.
std::vector<uint8_t> CodeFromBits(const BitWriter &w) {
  const std::vector<uint8_t> &bits = w.Bytes();
  std::vector<uint8_t> code(bits.size() + 1, 0);
  for (size_t i = 0; i < bits.size(); i++) {
    code[i + 1] = bits[i];
    // Byte 0 ends as the XOR of all bytes after it, e.g. bits {0x12, 0x34} give the code {0x26,
    // 0x12, 0x34}.
    code[0] ^= bits[i];
  }
  return code;
}

TEST(DecodeProgram, StandardCodesGiveFilterCallAndReturn) {
  FilterVm vm;
  for (int kind = 1; kind <= 7; kind++) {
    // Two different codes with the same length and CRC: same program.
    for (uint32_t seed = 0; seed < 2; seed++) {
      // The filler seed changes the bytes but not the length or CRC, so recognition must rest on
      // length and CRC alone.
      std::vector<uint8_t> code = filterenc::MakeCodeWithCrc(
          filterenc::StandardFilterCodeLength(kind), filterenc::StandardFilterCodeCrc(kind), 100 + seed);
      FilterProgram program;
      vm.DecodeProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
      // A recognised code decodes to exactly two instructions: the standard-filter op carrying the
      // kind as plain data, then a return.
      ASSERT_EQ(2, program.commandCount) << kind;
      EXPECT_EQ(kVmOpStandardFilter, program.commands.data[0].opcode);
      EXPECT_EQ(static_cast<uint32_t>(kind), program.commands.data[0].operand1.data);
      EXPECT_EQ(kOpNone, program.commands.data[0].operand1.type);
      EXPECT_EQ(kVmOpReturn, program.commands.data[1].opcode);
      EXPECT_EQ(0u, program.staticData.size);
      EXPECT_EQ(static_cast<StandardFilterType>(kind),
                FilterVm::IdentifyStandardFilter(code.data(), static_cast<uint32_t>(code.size())));
    }
  }
}

TEST(DecodeProgram, AlteredStandardCodeIsNotRecognised) {
  FilterVm vm;
  for (int kind = 1; kind <= 7; kind++) {
    for (int fixCheck = 0; fixCheck < 2; fixCheck++) {
      std::vector<uint8_t> code = filterenc::StandardFilterCode(kind);
      // Flipping a middle bit changes the CRC; with fixCheck the same bit is flipped in byte 0, so
      // the XOR check still passes and the bytes decode as ordinary instructions.
      code[code.size() / 2] ^= 0x10;
      if (fixCheck)
        code[0] ^= 0x10;
      FilterProgram program;
      vm.DecodeProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
      EXPECT_EQ(kFilterNone, FilterVm::IdentifyStandardFilter(code.data(), static_cast<uint32_t>(code.size())));
      ASSERT_GE(program.commandCount, 1);
      EXPECT_EQ(kVmOpReturn, program.commands.data[program.commandCount - 1].opcode);
      for (int32_t i = 0; i < program.commandCount; i++)
        EXPECT_NE(kVmOpStandardFilter, program.commands.data[i].opcode);
      if (!fixCheck)
        EXPECT_EQ(1, program.commandCount) << "a failed check byte leaves a lone return";
    }
  }
}

TEST(DecodeProgram, OneByteCodesAreALoneReturn) {
  FilterVm vm;
  // 0x00 passes the check over no bytes and 0x01 fails it; either way no instruction bits remain,
  // so only the closing return is there.
  for (uint8_t b : {0x00, 0x01}) {
    FilterProgram program;
    vm.DecodeProgram(&b, 1, &program);
    ASSERT_EQ(1, program.commandCount);
    EXPECT_EQ(kVmOpReturn, program.commands.data[0].opcode);
  }
}

TEST(DecodeProgram, OpcodesOperandsAndByteMode) {
  // As written here, opcodes below 8 take a 0 bit and 3 bits, larger ones a 1 bit and 5 bits
  // holding opcode − 8; operand prefixes are 1 + 3 bits for a register, 00 for an immediate, 010
  // for [register], 0110 for [register + number] and 0111 for [number].
  BitWriter w;
  w.Bits(0, 1);                          // no static data
  w.Bits(0x3, 4);                        // opcode 3, two operands, byte mode bit
  w.Bits(1, 1);                          //   byte mode
  w.Bits(0x8 | 5, 4);                    //   R5
  w.Bits(0, 2); w.Bits(0xAB, 8);         //   immediate byte 0xAB
  w.Bits(1, 1); w.Bits(32 - 8, 5);       // opcode 32, two operands, no byte mode
  w.Bits(0x2, 3); w.Bits(6, 3);          //   [R6]
  w.Bits(0x6, 4); w.Bits(2, 3); w.Number(0x1234);  //   [R2 + 0x1234]
  w.Bits(1, 1); w.Bits(39 - 8, 5);       // opcode 39, no operands
  w.Bits(1, 1); w.Bits(23 - 8, 5);       // opcode 23, one operand, byte mode
  w.Bits(0, 1);                          //   word mode
  w.Bits(0x7, 4); w.Number(0x3C000);     //   [0x3C000]
  std::vector<uint8_t> code = CodeFromBits(w);
  FilterVm vm;
  FilterProgram program;
  vm.DecodeProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
  // Four coded instructions plus the return the decoder places after them.
  ASSERT_GE(program.commandCount, 5);
  const VmInstruction *c = program.commands.data;
  EXPECT_EQ(3, c[0].opcode);
  EXPECT_EQ(1, c[0].byteMode);
  EXPECT_EQ(kOpRegister, c[0].operand1.type);
  EXPECT_EQ(5u, c[0].operand1.data);
  // A register operand points into the machine's register file, while an immediate points at its
  // own data field.
  EXPECT_EQ(&vm.R[5], c[0].operand1.address);
  EXPECT_EQ(kOpImmediate, c[0].operand2.type);
  EXPECT_EQ(0xABu, c[0].operand2.data);
  EXPECT_EQ(&c[0].operand2.data, c[0].operand2.address);
  EXPECT_EQ(32, c[1].opcode);
  EXPECT_EQ(0, c[1].byteMode);
  EXPECT_EQ(kOpMemory, c[1].operand1.type);
  EXPECT_EQ(6u, c[1].operand1.data);
  EXPECT_EQ(0u, c[1].operand1.displacement);
  EXPECT_EQ(kOpMemory, c[1].operand2.type);
  EXPECT_EQ(2u, c[1].operand2.data);
  EXPECT_EQ(0x1234u, c[1].operand2.displacement);
  EXPECT_EQ(39, c[2].opcode);
  EXPECT_EQ(kOpNone, c[2].operand1.type);
  EXPECT_EQ(23, c[3].opcode);
  EXPECT_EQ(kOpMemory, c[3].operand1.type);
  EXPECT_EQ(0u, c[3].operand1.data);
  EXPECT_EQ(0x3C000u, c[3].operand1.displacement);
  EXPECT_EQ(kVmOpReturn, c[program.commandCount - 1].opcode);
}

TEST(DecodeProgram, JumpTargetsAreRelativeToTheInstruction) {
  struct Case {
    uint32_t index;
    uint32_t coded;
    uint32_t target;
  };
  // Worked targets: 7 at instruction 20 gives 27; 10 gives 14 (10 − 16 + 20); 20 gives 32 (20 − 8
  // + 20); 250 gives 6 (250 − 264 + 20); 300 gives 44 at any index (300 − 256); 136 at 3 goes
  // below zero and wraps; 0xFFFFFFFE acts as −2, giving 3 from 5.
  const Case cases[] = {{20, 7, 27}, {20, 10, 14}, {20, 20, 32}, {20, 250, 6},
                        {20, 300, 44}, {0, 300, 44}, {3, 136, static_cast<uint32_t>(3 + 136 - 264)}, {5, 0xFFFFFFFEu, 3}};
  for (const Case &k : cases) {
    BitWriter w;
    w.Bits(0, 1);
    // Each filler instruction has no operands, so the jump lands at exactly index k.index.
    for (uint32_t i = 0; i < k.index; i++) {
      w.Bits(1, 1);
      w.Bits(28 - 8, 5);  // opcode 28: no operands
    }
    w.Bits(0x4, 4);  // opcode 4: jump
    // Immediate prefix; the jump carries no byte-mode bit before it.
    w.Bits(0, 2);
    w.Number(k.coded);
    std::vector<uint8_t> code = CodeFromBits(w);
    FilterVm vm;
    FilterProgram program;
    vm.DecodeProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
    ASSERT_GT(program.commandCount, static_cast<int32_t>(k.index));
    EXPECT_EQ(4, program.commands.data[k.index].opcode);
    EXPECT_EQ(k.target, program.commands.data[k.index].operand1.data)
        << "instruction " << k.index << " immediate " << k.coded;
  }
}

TEST(DecodeProgram, StaticDataStopsAtTheEndOfTheCode) {
  BitWriter w;
  w.Bits(1, 1);
  // 9 announces 9 + 1 = 10 bytes of static data, but only four are written before the code ends.
  w.Number(9);  // announces 10 bytes
  for (int i = 0; i < 4; i++)
    w.Byte(static_cast<uint8_t>(0xA0 + i));
  std::vector<uint8_t> code = CodeFromBits(w);
  // 1 + 7 + 32 bits: the byte whose bits begin at 39 starts in the last code byte.
  ASSERT_EQ(6u, code.size());
  FilterVm vm;
  FilterProgram program;
  vm.DecodeProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
  // The four written bytes plus a fifth that begins inside the last code byte; the rest would
  // start past the end and are not kept.
  ASSERT_EQ(5u, program.staticData.size);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(0xA0 + i, program.staticData.data[i]);
  // No bits remain for instructions, so only the closing return is there.
  EXPECT_EQ(1, program.commandCount);
}

TEST(DecodeProgram, LongCodeDecodesWithinTheInputBuffer) {
  // Every opcode/operand run must stop inside the code input's buffer even
  // when the code fills it: a 32,768-byte code of 0x7F bytes (no static
  // data, then long opcodes over and over).
  std::vector<uint8_t> code(32768, 0x7F);
  code[0] = 0;
  // The XOR of 32,767 copies of 0x7F is 0x7F since the count is odd; the loop derives it so the
  // check byte passes.
  for (size_t i = 1; i < code.size(); i++)
    code[0] ^= code[i];
  FilterVm vm;
  FilterProgram program;
  vm.DecodeProgram(code.data(), static_cast<uint32_t>(code.size()), &program);
  EXPECT_GT(program.commandCount, 1000);
  EXPECT_EQ(kVmOpReturn, program.commands.data[program.commandCount - 1].opcode);
}

// A program that runs no standard filter: its output is the block as lent.
std::vector<uint8_t> LoneReturn() { return std::vector<uint8_t>(1, 0); }

TEST(RunProgram, PlainProgramReturnsTheBlockUnchanged) {
  FilterVm vm;
  FilterProgram program;
  std::vector<uint8_t> block(1000);
  for (size_t i = 0; i < block.size(); i++)
    block[i] = static_cast<uint8_t>(i * 7);
  filtertest::PrepareProgram(vm, LoneReturn(), 1000, filtertest::FilterParams(), &program);
  EXPECT_EQ(block, filtertest::RunOn(vm, &program, block));
  EXPECT_EQ(0u, program.globalData.size) << "nothing asked to keep global data";
  // R4 keeps the block size from the initial registers, while R7 comes out as the memory size
  // though PrepareProgram sets only R0–R6.
  EXPECT_EQ(1000u, vm.R[4]);
  EXPECT_EQ(kVmMemorySize, vm.R[7]);
}

TEST(RunProgram, OutputRangeMustFitBelowTheEndOfMemory) {
  struct Case {
    uint32_t address, length, wantAddress, wantLength;
  };
  // The address is masked to 18 bits, then address + length must stay below 0x40000, or the output
  // is empty at the memory start: 0x30000 + 0x10000 reaches it and is refused, 0x30000 + 0xFFFF
  // ends at 0x3FFFF and is kept, and 0x100 + 0xFFFFFFFF wraps and is refused.
  const Case cases[] = {
      {0x30000, 0x10000, 0, 0},          // sum exactly 0x40000
      {0x30000, 0xFFFF, 0x30000, 0xFFFF},
      {0x40010, 0x20, 0x10, 0x20},       // masked to 18 bits
      {0x100, 0xFFFFFFFF, 0, 0},
  };
  for (const Case &c : cases) {
    FilterVm vm;
    FilterProgram program;
    filtertest::PrepareProgram(vm, LoneReturn(), 16, filtertest::FilterParams(), &program);
    StoreUInt32LE(program.globalData.data + kVmHeaderBlockAddress, c.address);
    StoreUInt32LE(program.globalData.data + kVmHeaderBlockLength, c.length);
    vm.RunProgram(&program);
    EXPECT_EQ(vm.memory + c.wantAddress, program.filteredData) << std::hex << c.address;
    EXPECT_EQ(c.wantLength, program.filteredDataSize) << std::hex << c.address;
  }
}

TEST(RunProgram, GlobalAndStaticDataShareTheGlobalArea) {
  FilterVm vm;
  FilterProgram program;
  filtertest::PrepareProgram(vm, LoneReturn(), 16, filtertest::FilterParams(), &program);
  program.globalData.SetSize(kVmGlobalHeaderSize + 100);
  memset(program.globalData.data + kVmGlobalHeaderSize, 0x11, 100);
  // 0x3000 bytes of static data exceed what remains of the global area after 64 + 100 bytes, so
  // the copy must stop at the area's end.
  program.staticData.SetSize(0x3000);
  memset(program.staticData.data, 0x22, 0x3000);
  // Bytes just past the global area, to show that nothing spills beyond it.
  memset(vm.memory + kVmGlobalAddress + kVmGlobalAreaSize, 0x33, 16);
  // The keep word asks for 10 user bytes to be read back from memory after the run.
  StoreUInt32LE(program.globalData.data + kVmHeaderKeepSize, 10);
  vm.RunProgram(&program);
  EXPECT_EQ(0x11, vm.memory[kVmGlobalAddress + kVmGlobalHeaderSize + 99]);
  EXPECT_EQ(0x22, vm.memory[kVmGlobalAddress + kVmGlobalHeaderSize + 100]);
  EXPECT_EQ(0x22, vm.memory[kVmGlobalAddress + kVmGlobalAreaSize - 1]);
  EXPECT_EQ(0x33, vm.memory[kVmGlobalAddress + kVmGlobalAreaSize]) << "static data cut at 8 KB";
  // The keep word asked for 10 user bytes: header and those come back.
  ASSERT_EQ(kVmGlobalHeaderSize + 10, program.globalData.size);
  EXPECT_EQ(0x11, program.globalData.data[kVmGlobalHeaderSize + 9]);
}

TEST(CopyToMemory, CutsAtTheEndAndHandlesOverlap) {
  FilterVm vm;
  vm.Init();
  std::vector<uint8_t> src(64, 0x5A);
  // A spare byte past the nominal memory end, set to detect writes beyond it.
  vm.memory[kVmMemorySize] = 0xEE;
  // 64 bytes from 8 before the end: only 8 land.
  vm.CopyToMemory(kVmMemorySize - 8, src.data(), 64);
  EXPECT_EQ(0x5A, vm.memory[kVmMemorySize - 1]);
  EXPECT_EQ(0xEE, vm.memory[kVmMemorySize]) << "spare bytes untouched";
  // A start at the end, or far past it where start + length wraps, writes nothing.
  vm.CopyToMemory(kVmMemorySize, src.data(), 64);
  vm.CopyToMemory(0xFFFFFFF0u, src.data(), 64);
  EXPECT_EQ(0xEE, vm.memory[kVmMemorySize]);
  for (int i = 0; i < 32; i++)
    vm.memory[100 + i] = static_cast<uint8_t>(i);
  // Overlapping moves in both directions must copy as memmove does.
  vm.CopyToMemory(0, vm.memory + 100, 32);  // chained output moved back to 0
  for (int i = 0; i < 32; i++)
    EXPECT_EQ(i, vm.memory[i]);
  vm.CopyToMemory(4, vm.memory, 32);  // forward overlap
  for (int i = 0; i < 32; i++)
    EXPECT_EQ(i, vm.memory[4 + i]);
}

TEST(BitField, GetAndSetBits) {
  uint8_t data[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0};
  // Bits are read little-endian from a bit offset: 0x78563412 shifted by 4 and kept to 20 bits
  // gives 0x56341, and bits 28..31 are the top nibble of 0x78.
  EXPECT_EQ(0x78563412u, FilterVm::GetBits(data, 0, 32));
  EXPECT_EQ(0x56341u, FilterVm::GetBits(data, 4, 20));
  EXPECT_EQ(0x7u, FilterVm::GetBits(data, 28, 4));
  // Sets bits 3..22; the low three bits of 0x12 (value 2), bit 23 (top of 0x56, clear) and byte 3
  // must survive.
  FilterVm::SetBits(data, 0xFFFFF, 3, 20);
  EXPECT_EQ(0xFFFFFu, FilterVm::GetBits(data, 3, 20));
  EXPECT_EQ(0x2, data[0] & 7) << "bits below kept";
  EXPECT_EQ(0, data[2] & 0x80) << "bit above kept";
  EXPECT_EQ(0x78, data[3]);
  // Clearing the same field leaves only data[0]'s low bits, 0x02.
  FilterVm::SetBits(data, 0, 3, 20);
  EXPECT_EQ(0x02, data[0]);
  EXPECT_EQ(0x00, data[1]);
  EXPECT_EQ(0x00, data[2]);
}

}  // namespace
