// The seven standard filters, run natively in the machine's memory.
//
// Each undoes one transform the compressor applied: relative x86 call/jump
// targets and IA-64 branch targets back to absolute ones (in place), and the
// predictive coding of 24-bit images, multi-channel audio and interleaved
// bytes, plus an escape-byte code (output written right after the block).
// Entry assumptions for every filter: `memory` is allocated, R4 is the block
// length and the block lies at address 0; the size limits tested first keep
// every read and write below 0x40000 (block plus output below 0x3C000), so
// the loops need no further bounds checks. The two places where a parameter
// could reach outside memory (an RGB row stride pointing forward, an escape
// cut off at the block end) are checked explicitly.
#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "unpack/filters/filter_vm.h"

namespace {

// Output of types 4-7 is written after the block, so block and output
// together must stay in the work area.
const uint32_t kMovingFilterLimit = kVmWorkAreaSize / 2;  // 0x1E000
static_assert(kMovingFilterLimit == 0x1E000, "moving filters' size limit");

// IA-64 bundle templates 16..31: bit s set means slot s may hold a branch.
const uint8_t kIa64SlotMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

inline int32_t AbsInt(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

uint32_t FilterVm::GetBits(const uint8_t *data, uint32_t bitPos, uint32_t count) {
  uint32_t word = LoadUInt32LE(data + bitPos / 8) >> (bitPos & 7);
  uint32_t mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
  return word & mask;
}

void FilterVm::SetBits(uint8_t *data, uint32_t value, uint32_t bitPos, uint32_t count) {
  uint32_t shift = bitPos & 7;
  uint64_t mask = ((count >= 32 ? 0xFFFFFFFFull : (1ull << count) - 1)) << shift;
  uint8_t *p = data + bitPos / 8;
  uint32_t word = LoadUInt32LE(p);
  word = static_cast<uint32_t>((word & ~mask) | ((static_cast<uint64_t>(value) << shift) & mask));
  StoreUInt32LE(p, word);
}

void FilterVm::RunStandardFilter(int32_t type) {
  assert(memory != 0);
  switch (type) {
    case kFilterX86Call:
      FilterX86(false);
      break;
    case kFilterX86CallJump:
      FilterX86(true);
      break;
    case kFilterIa64:
      FilterIa64();
      break;
    case kFilterRgb:
      FilterRgb();
      break;
    case kFilterAudio:
      FilterAudio();
      break;
    case kFilterDelta:
      FilterDelta();
      break;
    case kFilterEscape:
      FilterEscape();
      break;
    default:
      break;
  }
}

// Call (and jump) operands were made absolute by the compressor; make them
// relative to the instruction again. Only operands the compressor could have
// produced (below 16 MB, or negative but reaching a non-negative target) are
// touched. The last opcode looked at is byte size - 5, so an operand never
// reaches past the block.
void FilterVm::FilterX86(bool jumpsToo) {
  const uint32_t size = R[4];
  const uint32_t pos = R[6];
  if (size >= kVmWorkAreaSize || size < 4)
    return;
  uint8_t *data = memory;
  const uint32_t limit = size - 4;  // opcodes are looked for below this
  // Opcode bytes are rare: skip 8 bytes at a time while none of them is E8
  // (or E9). The test is exact for "some byte equals": a zero byte of y.
  const uint64_t keep = jumpsToo ? 0xFEFEFEFEFEFEFEFEull : 0xFFFFFFFFFFFFFFFFull;
  const uint64_t ones = 0x0101010101010101ull;
  for (uint32_t i = 0; i < limit;) {
    while (i + 8 <= limit) {
      uint64_t word;
      memcpy(&word, data + i, 8);
      uint64_t y = (word & keep) ^ (0xE8 * ones);
      if (((y - ones) & ~y & (0x80 * ones)) != 0)
        break;
      i += 8;
    }
    if (i >= limit)
      break;
    uint8_t b = data[i++];
    if (b != 0xE8 && !(jumpsToo && b == 0xE9))
      continue;
    uint32_t offset = pos + i;
    uint32_t value = LoadUInt32LE(data + i);
    if (static_cast<int32_t>(value) < 0) {
      if (static_cast<int32_t>(value + offset) >= 0)
        StoreUInt32LE(data + i, value + 0x1000000u);
    } else if (value < 0x1000000u) {
      StoreUInt32LE(data + i, value - offset);
    }
    i += 4;
  }
}

// 16-byte bundles; a slot whose opcode field (4 bits at P + 24) is 5 holds a
// branch whose 20-bit target at P is relative to the bundle number.
void FilterVm::FilterIa64() {
  const uint32_t size = R[4];
  if (size >= kVmWorkAreaSize || size <= 21)
    return;
  uint32_t bundleNumber = R[6] >> 4;
  for (uint32_t j = 0; j < size - 21; j += 16, bundleNumber++) {
    uint8_t *bundle = memory + j;
    uint32_t templ = bundle[0] & 0x1F;
    if (templ < 16)
      continue;
    uint32_t mask = kIa64SlotMasks[templ - 16];
    if (mask == 0)
      continue;
    for (uint32_t slot = 0; slot < 3; slot++) {
      if ((mask & (1u << slot)) == 0)
        continue;
      uint32_t bitPos = 18 + 41 * slot;
      if (GetBits(bundle, bitPos + 24, 4) != 5)
        continue;
      uint32_t target = GetBits(bundle, bitPos, 20);
      SetBits(bundle, (target - bundleNumber) & 0xFFFFF, bitPos, 20);
    }
  }
}

// 24-bit image: the source holds the three colour planes one after another;
// each byte is a paeth-style prediction from its left, upper and upper-left
// neighbours minus the coded byte. R0 = row width in bytes + 3, R1 = offset
// of the first pixel whose green difference is added back to red and blue.
void FilterVm::FilterRgb() {
  const uint32_t size = R[4];
  const uint32_t stride = R[0];
  const int32_t greenStart = static_cast<int32_t>(R[1]);
  WriteGlobalWord(kVmHeaderBlockAddress, size);
  if (size >= kMovingFilterLimit || greenStart < 0)
    return;
  // A negative stride makes the "row above" lie after the byte: such a
  // record is ignored unless every position it reaches stays in memory.
  if (static_cast<int32_t>(stride) < 0) {
    uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(static_cast<int32_t>(stride)));
    uint64_t reach = 2ull * size + 2 + back;
    if (reach >= kVmMemorySize)
      return;
  }
  const uint32_t width = stride - 3;
  const uint8_t *src = memory;
  uint8_t *dest = memory + size;
  for (uint32_t channel = 0; channel < 3; channel++) {
    uint32_t prev = 0;
    for (uint32_t i = channel; i < size; i += 3) {
      uint32_t predicted = prev;
      if (static_cast<int32_t>(i + 3 - stride) >= 3) {
        uint32_t above = dest[i - width];
        uint32_t aboveLeft = dest[i - width - 3];
        int32_t p = static_cast<int32_t>(prev + above - aboveLeft);
        int32_t pa = AbsInt(p - static_cast<int32_t>(prev));
        int32_t pb = AbsInt(p - static_cast<int32_t>(above));
        int32_t pc = AbsInt(p - static_cast<int32_t>(aboveLeft));
        if (pa > pb || pa > pc)
          predicted = pb <= pc ? above : aboveLeft;
      }
      prev = (predicted - *src++) & 0xFF;
      dest[i] = static_cast<uint8_t>(prev);
    }
  }
  for (int32_t j = greenStart; j < static_cast<int32_t>(size) - 2; j += 3) {
    uint8_t green = dest[j + 1];
    dest[j] = static_cast<uint8_t>(dest[j] + green);
    dest[j + 2] = static_cast<uint8_t>(dest[j + 2] + green);
  }
}

// Interleaved audio: per channel an adaptive linear predictor of order 3
// whose weights move every 32 bytes towards the smallest error sum.
void FilterVm::FilterAudio() {
  const uint32_t size = R[4];
  const uint32_t channels = R[0];
  WriteGlobalWord(kVmHeaderBlockAddress, size);
  if (size >= kMovingFilterLimit || static_cast<int32_t>(channels) <= 0)
    return;
  const uint8_t *src = memory;
  uint8_t *dest = memory + size;
  for (uint32_t channel = 0; channel < channels && channel < size; channel++) {
    uint32_t prevByte = 0;
    int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t n = 0;
    for (uint32_t i = channel; i < size; i += channels, n++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      uint32_t predicted = 8 * prevByte + static_cast<uint32_t>(k1 * d1) +
                           static_cast<uint32_t>(k2 * d2) + static_cast<uint32_t>(k3 * d3);
      predicted = (predicted >> 3) & 0xFF;
      uint32_t cur = *src++;
      uint32_t out = (predicted - cur) & 0xFF;
      dest[i] = static_cast<uint8_t>(out);
      prevDelta = static_cast<int8_t>(static_cast<uint8_t>(out - prevByte));
      prevByte = out;
      int32_t d = static_cast<int8_t>(static_cast<uint8_t>(cur)) * 8;
      dif[0] += AbsInt(d);
      dif[1] += AbsInt(d - d1);
      dif[2] += AbsInt(d + d1);
      dif[3] += AbsInt(d - d2);
      dif[4] += AbsInt(d + d2);
      dif[5] += AbsInt(d - d3);
      dif[6] += AbsInt(d + d3);
      if ((n & 31) == 0) {
        uint32_t best = 0;
        for (uint32_t k = 1; k < 7; k++)
          if (dif[k] < dif[best])
            best = k;
        for (uint32_t k = 0; k < 7; k++)
          dif[k] = 0;
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
    }
  }
}

// Interleaved bytes stored as negated differences, channel after channel.
void FilterVm::FilterDelta() {
  const uint32_t size = R[4];
  const uint32_t channels = R[0];
  WriteGlobalWord(kVmHeaderBlockAddress, size);
  if (size >= kMovingFilterLimit || static_cast<int32_t>(channels) <= 0)
    return;
  const uint8_t *src = memory;
  for (uint32_t channel = 0; channel < channels && channel < size; channel++) {
    uint32_t prev = 0;
    for (uint32_t d = size + channel; d < 2 * size; d += channels) {
      prev = (prev - *src++) & 0xFF;
      memory[d] = static_cast<uint8_t>(prev);
    }
  }
}

// 02 02 stands for 02, 02 x for x - 0x20; every other byte for itself.
// An escape cut off by the end of the block yields nothing: its second byte
// would lie outside the block.
void FilterVm::FilterEscape() {
  const uint32_t size = R[4];
  if (size >= kMovingFilterLimit)
    return;
  uint32_t src = 0;
  uint32_t dst = size;
  while (src < size) {
    uint8_t b = memory[src++];
    if (b == 2) {
      if (src >= size)
        break;
      b = memory[src++];
      if (b != 2)
        b = static_cast<uint8_t>(b - 0x20);
    }
    memory[dst++] = b;
  }
  WriteGlobalWord(kVmHeaderBlockLength, dst - size);
  WriteGlobalWord(kVmHeaderBlockAddress, size);
}
