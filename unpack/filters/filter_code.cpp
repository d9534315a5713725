// Decoding a filter code into a prepared program, and the machine's
// variable-length number.
//
// Code layout, bits most significant first:
//   byte 0         check byte: XOR of all later bytes (else: a lone return)
//   [standard]     a code whose length and CRC-32 name a standard filter
//                  becomes {run standard filter, return}; nothing more is read
//   1 bit          static data follows: Number n, then up to n + 1 bytes
//   instructions   until the code ends, then our own closing return
// Instruction: opcode as 0ooo (0..7) or 1ooooo (+8, so 8..39), a byte-mode
// bit where the opcode table says so, then 0, 1 or 2 operands:
//   1rrr          register
//   00 + imm      immediate: 8 bits in byte mode, else a Number
//   010rrr        memory at [Rr]
//   0110rrr + d   memory at [Rr + d]
//   0111 + d      memory at [d]
// The decoded instructions never run (only return and the standard-filter
// call have effects); they are decoded so that a slot's instruction count and
// static data come out as the compressor's machine sees them.
#include <string.h>

#include "unpack/filters/filter_vm.h"

namespace {

enum : uint8_t {
  kOps0 = 0,
  kOps1 = 1,
  kOps2 = 2,
  kOpsMask = 3,
  kHasByteMode = 4,
  kJumpTarget = 8,
};

// One entry per opcode 0..39: operand count, byte-mode bit, jump target.
const uint8_t kOpcodeFlags[kVmOpcodeCount] = {
    kOps2 | kHasByteMode, kOps2 | kHasByteMode, kOps2 | kHasByteMode, kOps2 | kHasByteMode,  // 0-3
    kOps1 | kJumpTarget,  kOps1 | kJumpTarget,                                              // 4-5
    kOps1 | kHasByteMode, kOps1 | kHasByteMode,                                             // 6-7
    kOps1 | kJumpTarget,                                                                    // 8
    kOps2 | kHasByteMode, kOps2 | kHasByteMode, kOps2 | kHasByteMode, kOps2 | kHasByteMode,  // 9-12
    kOps1 | kJumpTarget,  kOps1 | kJumpTarget,  kOps1 | kJumpTarget,                        // 13-15
    kOps1 | kJumpTarget,  kOps1 | kJumpTarget,  kOps1 | kJumpTarget,                        // 16-18
    kOps1,                kOps1,                                                            // 19-20
    kOps1 | kJumpTarget,                                                                    // 21
    kOps0,                                                                                  // 22 return
    kOps1 | kHasByteMode,                                                                   // 23
    kOps2 | kHasByteMode, kOps2 | kHasByteMode, kOps2 | kHasByteMode,                       // 24-26
    kOps1 | kHasByteMode,                                                                   // 27
    kOps0,                kOps0,                kOps0,                kOps0,                // 28-31
    kOps2,                kOps2,                                                            // 32-33
    kOps2 | kHasByteMode, kOps2 | kHasByteMode, kOps2 | kHasByteMode, kOps2 | kHasByteMode,  // 34-37
    kOps2 | kHasByteMode,                                                                   // 38
    kOps0,                                                                                  // 39
};

// One instruction reads at most 6 + 1 + 2 * (7 + 34) = 89 bits (12 bytes),
// and a look takes 3 bytes from the read position. Codes are at most
// kInputCapacity bytes, and the buffer has room past that, so decoding may
// start an instruction anywhere inside the code.
const int32_t kMaxInstructionBytes = 12;
const int32_t kCodeInputSize = BitReader::kBufferSize;
static_assert(BitReader::kInputCapacity + kMaxInstructionBytes + 3 <= kCodeInputSize,
              "an instruction begun inside the code stays inside the code input");
static_assert(kVmCodeBufferLimit == static_cast<uint32_t>(BitReader::kInputCapacity),
              "the code input holds a whole code");
// Bytes past the code that we zero so they read as zero bits.
const int32_t kZeroTail = kMaxInstructionBytes + 4;
static_assert(BitReader::kInputCapacity + kZeroTail <= kCodeInputSize, "zeroed tail fits");

inline uint32_t ReadBits(BitReader &in, uint32_t count) {
  uint32_t v = in.Peek16() >> (16 - count);
  in.Skip(count);
  return v;
}

void SetNoOperand(VmOperand *op) {
  op->type = kOpNone;
  op->data = 0;
  op->displacement = 0;
  op->address = 0;
}

}  // namespace

uint32_t ReadVmNumber(BitReader &input) {
  uint32_t v = input.Peek16();
  switch (v & 0xC000) {
    case 0:
      input.Skip(6);
      return (v >> 10) & 0xF;
    case 0x4000:
      if ((v & 0x3C00) == 0) {
        input.Skip(14);
        return 0xFFFFFF00u | ((v >> 2) & 0xFF);
      }
      input.Skip(10);
      return (v >> 6) & 0xFF;
    case 0x8000:
      input.Skip(2);
      v = input.Peek16();
      input.Skip(16);
      return v;
    default: {
      input.Skip(2);
      uint32_t high = input.Peek16();
      input.Skip(16);
      uint32_t low = input.Peek16();
      input.Skip(16);
      return (high << 16) | low;
    }
  }
}

void FilterVm::DecodeOperand(VmOperand *operand, bool byteMode) {
  BitReader &in = codeInput;
  uint32_t v = in.Peek16();
  operand->displacement = 0;
  operand->address = 0;
  if (v & 0x8000) {  // 1rrr
    operand->type = kOpRegister;
    operand->data = (v >> 12) & 7;
    operand->address = &R[operand->data];
    in.Skip(4);
  } else if ((v & 0xC000) == 0) {  // 00: immediate
    operand->type = kOpImmediate;
    if (byteMode) {
      operand->data = (v >> 6) & 0xFF;
      in.Skip(10);
    } else {
      in.Skip(2);
      operand->data = ReadVmNumber(in);
    }
  } else {  // 01: memory
    operand->type = kOpMemory;
    if ((v & 0x2000) == 0) {  // 010rrr
      operand->data = (v >> 10) & 7;
      operand->address = &R[operand->data];
      in.Skip(6);
    } else {
      if ((v & 0x1000) == 0) {  // 0110rrr
        operand->data = (v >> 9) & 7;
        operand->address = &R[operand->data];
        in.Skip(7);
      } else {  // 0111
        operand->data = 0;
        in.Skip(4);
      }
      operand->displacement = ReadVmNumber(in);
    }
  }
}

void FilterVm::DecodeProgram(const uint8_t *code, uint32_t length, FilterProgram *program) {
  BitReader &in = codeInput;
  in.bytePos = 0;
  in.bitPos = 0;
  uint32_t copied = length < kVmCodeBufferLimit ? length : kVmCodeBufferLimit;
  if (copied != 0)
    memcpy(in.buffer, code, copied);
  // Bits past the code read as zero.
  memset(in.buffer + copied, 0, kZeroTail);
  program->commandCount = 0;
  program->commands.SetSize(0);

  uint8_t check = 0;
  for (uint32_t i = 1; i < length; i++)
    check ^= code[i];
  in.Skip(8);

  VmInstruction cmd;
  if (length != 0 && check == code[0]) {
    StandardFilterType type = IdentifyStandardFilter(code, length);
    if (type != kFilterNone) {
      memset(&cmd, 0, sizeof(cmd));
      cmd.opcode = kVmOpStandardFilter;
      SetNoOperand(&cmd.operand1);
      cmd.operand1.data = type;
      SetNoOperand(&cmd.operand2);
      program->commands.Push(cmd);
      program->commandCount++;
    } else {
      const int32_t end = static_cast<int32_t>(copied);
      if (ReadBits(in, 1) != 0) {
        uint64_t wanted = static_cast<uint64_t>(ReadVmNumber(in)) + 1;
        for (uint64_t got = 0; in.bytePos < end && got < wanted; got++)
          program->staticData.Push(static_cast<uint8_t>(ReadBits(in, 8)));
      }
      while (in.bytePos < end) {
        memset(&cmd, 0, sizeof(cmd));
        uint32_t v = in.Peek16();
        if ((v & 0x8000) == 0) {
          cmd.opcode = static_cast<int32_t>(v >> 12);
          in.Skip(4);
        } else {
          cmd.opcode = static_cast<int32_t>(v >> 10) - 24;
          in.Skip(6);
        }
        uint8_t opFlags = kOpcodeFlags[cmd.opcode];
        cmd.byteMode = (opFlags & kHasByteMode) ? static_cast<uint8_t>(ReadBits(in, 1)) : 0;
        SetNoOperand(&cmd.operand1);
        SetNoOperand(&cmd.operand2);
        uint32_t operands = opFlags & kOpsMask;
        if (operands > 0) {
          DecodeOperand(&cmd.operand1, cmd.byteMode != 0);
          if (operands > 1)
            DecodeOperand(&cmd.operand2, cmd.byteMode != 0);
          else if (cmd.operand1.type == kOpImmediate && (opFlags & kJumpTarget)) {
            // Short jump distances are coded relative to this instruction.
            int32_t target = static_cast<int32_t>(cmd.operand1.data);
            int32_t here = program->commandCount;
            if (target >= 256)
              target -= 256;
            else if (target >= 136)
              target += here - 264;
            else if (target >= 16)
              target += here - 8;
            else if (target >= 8)
              target += here - 16;
            else
              target += here;
            cmd.operand1.data = static_cast<uint32_t>(target);
          }
        }
        program->commands.Push(cmd);
        program->commandCount++;
      }
    }
  }

  memset(&cmd, 0, sizeof(cmd));
  cmd.opcode = kVmOpReturn;
  SetNoOperand(&cmd.operand1);
  SetNoOperand(&cmd.operand2);
  program->commands.Push(cmd);
  program->commandCount++;

  // The list is complete and will not move again: operands without a
  // register stand for their own data.
  for (int32_t i = 0; i < program->commandCount; i++) {
    VmInstruction &c = program->commands.data[i];
    if (c.operand1.address == 0)
      c.operand1.address = &c.operand1.data;
    if (c.operand2.address == 0)
      c.operand2.address = &c.operand2.data;
  }
}
