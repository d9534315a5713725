// The standard filters: the worked cases of the format description, the size
// and parameter limits, and round trips of data made by the test encoder's
// forward transforms through the machine's filters.
#include <gtest/gtest.h>

#include "filter_test_util.h"
#include "filterenc/filter_forward.h"

using filtertest::FilterParams;
using filtertest::RunStandard;
using Bytes = std::vector<uint8_t>;

namespace {

FilterParams Params(uint32_t r0, uint32_t r1 = 0, uint32_t position = 0) {
  FilterParams p;
  p.r0 = r0;
  p.r1 = r1;
  p.position = position;
  return p;
}

uint32_t Rand(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// --- x86 ---------------------------------------------------------------

TEST(X86Filter, WorkedCases) {
  FilterVm vm;
  EXPECT_EQ(Bytes({0xE8, 1, 2, 3}), RunStandard(vm, 1, {0xE8, 1, 2, 3})) << "4-byte block left alone";
  // Only the E8 at 0 is converted; 5 is not below size - 4.
  EXPECT_EQ(Bytes({0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 0, 0, 0}),
            RunStandard(vm, 1, {0xE8, 0, 0, 0, 0, 0xE8, 0, 0, 0}));
  // 16 MB and more stays; negative with negative sum stays; negative with a
  // non-negative sum gets 16 MB added.
  EXPECT_EQ(Bytes({0xE8, 0, 0, 0, 1, 0}), RunStandard(vm, 1, {0xE8, 0, 0, 0, 1, 0}));
  EXPECT_EQ(Bytes({0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0}),
            RunStandard(vm, 1, {0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0}, Params(0, 0, 0)));
  EXPECT_EQ(Bytes({0xE8, 0xF0, 0xFF, 0xFF, 0x00, 0}),
            RunStandard(vm, 1, {0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0}, Params(0, 0, 0x20)));
  // Type 1 leaves E9 alone, type 2 converts it (operand 0x10 at offset 1: 0x0F).
  Bytes jump = {0xE9, 0x10, 0, 0, 0, 0};
  EXPECT_EQ(jump, RunStandard(vm, 1, jump));
  EXPECT_EQ(Bytes({0xE9, 0x0F, 0, 0, 0, 0}), RunStandard(vm, 2, jump));
}

// Random bytes with many E8/E9 opcodes; most operands are relative calls to
// targets below 16 MB, as a linker would make them for a block at `position`.
Bytes MakeX86Code(uint32_t size, uint32_t position, uint32_t seed) {
  Bytes data(size);
  for (uint32_t i = 0; i < size; i++) {
    uint32_t r = Rand(seed);
    data[i] = (r & 7) == 0 ? 0xE8 : (r & 7) == 1 ? 0xE9 : static_cast<uint8_t>(r >> 8);
  }
  // Calls right at both block edges.
  if (size >= 10) {
    data[0] = 0xE8;
    data[size - 5] = 0xE8;
    data[size - 4] = 0xE9;
  }
  for (uint32_t i = 0; i + 4 < size;) {
    uint8_t b = data[i++];
    if (b != 0xE8 && b != 0xE9)
      continue;
    if (Rand(seed) % 4 != 0) {
      uint32_t target = Rand(seed) % 0x1000000;
      uint32_t relative = target - (position + i);
      for (int k = 0; k < 4; k++)
        data[i + k] = static_cast<uint8_t>(relative >> (8 * k));
    }
    i += 4;
  }
  return data;
}

TEST(X86Filter, RoundTrips) {
  const uint32_t sizes[] = {5, 9, 64, 4096, 0x3BFFF};
  const uint32_t positions[] = {0, 1, 0xFFFFFF, 0x1000000, 0x12345678};
  FilterVm vm;
  for (int kind = 1; kind <= 2; kind++)
    for (uint32_t size : sizes)
      for (uint32_t position : positions) {
        Bytes original = MakeX86Code(size, position, size + position);
        Bytes coded = original;
        filterenc::ForwardX86(coded.data(), size, position, kind == 2);
        if (size > 64)
          EXPECT_NE(original, coded);
        EXPECT_EQ(original, RunStandard(vm, kind, coded, Params(0, 0, position)))
            << "type " << kind << " size " << size << " position " << position;
      }
}

TEST(X86Filter, OneCallAtEveryPositionOfSmallBlocks) {
  // The opcode is converted exactly when it lies below size - 4, wherever
  // it falls within the 8-byte steps of the scan.
  FilterVm vm;
  for (uint32_t size = 4; size <= 40; size++)
    for (uint32_t at = 0; at < size; at++)
      for (int kind = 1; kind <= 2; kind++) {
        Bytes block(size, 0x00);  // operand 0: becomes -(position + at + 1)
        block[at] = kind == 2 && at % 2 ? 0xE9 : 0xE8;
        Bytes out = RunStandard(vm, kind, block, Params(0, 0, 0x100));
        bool converted = at + 4 < size;
        EXPECT_EQ(converted, out != block) << "size " << size << " at " << at;
        EXPECT_EQ(block[at], out[at]) << "the opcode itself never changes";
      }
}

TEST(X86Filter, BlockAtTheWorkAreaSizeIsLeftAlone) {
  FilterVm vm;
  Bytes data = MakeX86Code(0x3C000, 0, 7);
  EXPECT_EQ(data, RunStandard(vm, 2, data));
}

// --- IA-64 -------------------------------------------------------------

// A bundle with template t whose slot s holds a branch (opcode 5).
void PutBranch(uint8_t *bundle, uint32_t templ, uint32_t slot, uint32_t target) {
  bundle[0] = static_cast<uint8_t>((bundle[0] & 0xE0) | templ);
  FilterVm::SetBits(bundle, 5, 18 + 41 * slot + 24, 4);
  FilterVm::SetBits(bundle, target, 18 + 41 * slot, 20);
}

TEST(Ia64Filter, WorkedCases) {
  FilterVm vm;
  Bytes block(21, 0);
  PutBranch(block.data(), 16, 2, 100);
  EXPECT_EQ(block, RunStandard(vm, 3, block)) << "21 bytes: left alone";
  block.resize(22);
  Bytes out = RunStandard(vm, 3, block, Params(0, 0, 0x30));
  EXPECT_EQ(97u, FilterVm::GetBits(out.data(), 100, 20)) << "bundle number 3 subtracted";
  // Template 20 has no branch slots.
  Bytes other(22, 0);
  PutBranch(other.data(), 20, 2, 100);
  EXPECT_EQ(other, RunStandard(vm, 3, other, Params(0, 0, 0x30)));
}

TEST(Ia64Filter, RoundTrips) {
  const uint32_t sizes[] = {22, 37, 38, 1000, 65536};
  FilterVm vm;
  for (uint32_t size : sizes)
    for (uint32_t position : {0u, 0x30u, 0x123450u}) {
      uint32_t seed = size;
      Bytes original(size);
      for (auto &b : original)
        b = static_cast<uint8_t>(Rand(seed));
      for (uint32_t j = 0; j + 16 <= size; j += 16)
        for (uint32_t slot = 0; slot < 3; slot++)
          if (Rand(seed) & 1)
            PutBranch(original.data() + j, 16 + Rand(seed) % 16, slot, Rand(seed) & 0xFFFFF);
      Bytes coded = original;
      filterenc::ForwardIa64(coded.data(), size, position);
      EXPECT_EQ(original, RunStandard(vm, 3, coded, Params(0, 0, position))) << size;
    }
}

// --- RGB ---------------------------------------------------------------

Bytes MakeImage(uint32_t size, uint32_t rowBytes, uint32_t seed) {
  Bytes img(size);
  for (uint32_t i = 0; i < size; i++) {
    uint32_t x = (i % rowBytes) / 3, y = i / rowBytes, c = i % 3;
    img[i] = static_cast<uint8_t>(x * (c + 1) + y * 3 + (Rand(seed) & 3));
  }
  return img;
}

TEST(RgbFilter, RoundTripsOverWidthsAndGreenOffsets) {
  FilterVm vm;
  const uint32_t rowBytes[] = {3, 15, 300, 3 * 640};
  for (uint32_t row : rowBytes)
    for (uint32_t green = 0; green < 3; green++)
      for (uint32_t size : {row * 4 + 1, row * 10, 50000u}) {
        Bytes original = MakeImage(size, row, row + size);
        Bytes coded = filterenc::ForwardRgb(original.data(), size, row, green);
        EXPECT_EQ(original, RunStandard(vm, 4, coded, Params(row + 3, green)))
            << "row " << row << " green " << green << " size " << size;
      }
}

TEST(RgbFilter, FirstRowUsesOnlyThePreviousByteOfItsChannel) {
  // Width 2 pixels (R0 = 9): bytes 0..5 and the first pixel of row 2 (6..8)
  // are plain negated differences within their channel.
  FilterVm vm;
  Bytes coded = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // channel planes: {1,2,3} {4,5,6} {7,8,9}
  Bytes out = RunStandard(vm, 4, coded, Params(9, 100));
  // channel 0 at 0,3,6: -1, -3, -6; channel 1 at 1,4,7: -4, -9, -15; channel 2: -7,-15,-24
  EXPECT_EQ(Bytes({0xFF, 0xFC, 0xF9, 0xFD, 0xF7, 0xF1, 0xFA, 0xF1, 0xE8}), out);
}

TEST(RgbFilter, ParametersOutsideTheMemoryAreIgnored) {
  FilterVm vm;
  Bytes block(0x1D000, 0x40);
  // R0 far negative would put the row above past the end of memory.
  vm.Init();
  memset(vm.memory + block.size(), 0x77, block.size());
  Bytes out = RunStandard(vm, 4, block, Params(static_cast<uint32_t>(-0x10000), 0));
  ASSERT_EQ(block.size(), out.size());
  EXPECT_EQ(Bytes(block.size(), 0x77), out);
  // A negative R1 leaves the output area untouched too.
  memset(vm.memory + 16, 0x77, 16);
  EXPECT_EQ(Bytes(16, 0x77), RunStandard(vm, 4, Bytes(16, 1), Params(9, 0x80000000u)));
  // A small negative R0 reaches only a few bytes ahead: it runs.
  Bytes small(64, 3);
  EXPECT_EQ(64u, RunStandard(vm, 4, small, Params(static_cast<uint32_t>(-6), 0)).size());
}

// --- audio -------------------------------------------------------------

Bytes MakeAudio(uint32_t size, uint32_t channels, uint32_t seed) {
  Bytes pcm(size);
  for (uint32_t i = 0; i < size; i++) {
    uint32_t t = i / channels, c = i % channels;
    int v = static_cast<int>(60 * ((t * (c + 3)) % 64) / 32) + static_cast<int>(Rand(seed) % 5);
    pcm[i] = static_cast<uint8_t>(128 + v);
  }
  return pcm;
}

TEST(AudioFilter, RoundTripsOverChannelCounts) {
  FilterVm vm;
  for (uint32_t channels : {1u, 2u, 3u, 4u, 7u, 33u})
    for (uint32_t size : {1u, 31u, 33u, 1000u, 100000u}) {
      Bytes original = MakeAudio(size, channels, size);
      Bytes coded = filterenc::ForwardAudio(original.data(), size, channels);
      EXPECT_EQ(original, RunStandard(vm, 5, coded, Params(channels)))
          << channels << " channels, size " << size;
    }
}

// --- delta -------------------------------------------------------------

TEST(DeltaFilter, WorkedCase) {
  FilterVm vm;
  EXPECT_EQ(Bytes({0xFF, 0xFD, 0xFD, 0xF9}), RunStandard(vm, 6, {1, 2, 3, 4}, Params(2)));
}

TEST(DeltaFilter, ZeroChannelsReturnsTheOutputAreaAsItWas) {
  FilterVm vm;
  vm.Init();
  memset(vm.memory + 8, 0x99, 8);
  EXPECT_EQ(Bytes(8, 0x99), RunStandard(vm, 6, Bytes(8, 1), Params(0)));
}

TEST(DeltaFilter, RoundTripsOverDistances) {
  FilterVm vm;
  for (uint32_t channels : {1u, 2u, 3u, 4u, 16u, 700u, 0x7FFFFFFFu})
    for (uint32_t size : {1u, 5u, 512u, 0x1DFFFu}) {
      uint32_t seed = channels ^ size;
      Bytes original(size);
      for (auto &b : original)
        b = static_cast<uint8_t>(Rand(seed));
      Bytes coded = filterenc::ForwardDelta(original.data(), size, channels);
      EXPECT_EQ(original, RunStandard(vm, 6, coded, Params(channels))) << channels << "/" << size;
    }
}

TEST(DeltaFilter, BlockAtTheLimitIsNotFiltered) {
  FilterVm vm;
  vm.Init();
  memset(vm.memory + 0x1E000, 0x44, 0x1E000);
  EXPECT_EQ(Bytes(0x1E000, 0x44), RunStandard(vm, 6, Bytes(0x1E000, 1), Params(1)));
}

// --- escape ------------------------------------------------------------

TEST(EscapeFilter, WorkedCase) {
  FilterVm vm;
  EXPECT_EQ(Bytes({0x41, 0x02, 0x41, 0x42}), RunStandard(vm, 7, {0x41, 0x02, 0x02, 0x02, 0x61, 0x42}));
}

TEST(EscapeFilter, EscapeCutAtTheBlockEndReadsNothingBeyond) {
  FilterVm vm;
  vm.Init();
  memset(vm.memory, 0x02, 16);  // what lies after the block is an escape too
  Bytes block = {0x41, 0x02, 0x02, 0x02};
  EXPECT_EQ(Bytes({0x41, 0x02}), RunStandard(vm, 7, block));
}

TEST(EscapeFilter, RoundTrips) {
  FilterVm vm;
  bool escape[256] = {};
  for (int b = 0xF0; b < 0x100; b++)
    escape[b] = true;
  for (uint32_t size : {0u, 1u, 100u, 60000u})
    for (int withSet = 0; withSet < 2; withSet++) {
      uint32_t seed = size;
      Bytes original(size);
      for (auto &b : original)
        b = (Rand(seed) & 3) == 0 ? 2 : static_cast<uint8_t>(Rand(seed));
      Bytes coded = filterenc::ForwardEscape(original.data(), size, withSet ? escape : nullptr);
      if (coded.size() >= 0x1E000)
        continue;
      EXPECT_EQ(original, RunStandard(vm, 7, coded)) << size;
    }
}

TEST(StandardFilters, UnknownTypeNumbersDoNothing) {
  FilterVm vm;
  vm.Init();
  memset(vm.memory, 0xAB, 64);
  vm.R[4] = 64;
  for (int type : {0, -1, 8, 40})
    vm.RunStandardFilter(type);
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(0xAB, vm.memory[i]);
}

}  // namespace
