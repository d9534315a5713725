// Helpers shared by the filter tests: running one standard filter over a
// block in a fresh machine, and loading hand-built bits into a BitReader.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "filterenc/filter_programs.h"
#include "unpack/filters/filter_vm.h"

#ifdef _WIN32
#include "support/recording_callbacks.h"
#endif

namespace filtertest {

struct FilterParams {
  uint32_t r0 = 0;
  uint32_t r1 = 0;
  uint32_t position = 0;  // R6: output position of the block
};

// Prepares `code` into `program` and gives it the registers and the 64-byte
// header that the decoder would build for a block of `size` bytes.
inline void PrepareProgram(FilterVm &vm, const std::vector<uint8_t> &code, uint32_t size,
                           const FilterParams &params, FilterProgram *program) {
#ifdef _WIN32
  // Links the recording callbacks that the engine's error reporter calls.
  recordedUi.Clear();
#endif
  vm.Init();
  vm.DecodeProgram(code.data(), static_cast<uint32_t>(code.size()), program);
  uint32_t *r = program->initRegisters;
  r[0] = params.r0;
  r[1] = params.r1;
  r[2] = 0;
  r[3] = kVmGlobalAddress;
  r[4] = size;
  r[5] = 0;
  r[6] = params.position;
  program->globalData.SetSize(kVmGlobalHeaderSize);
  memset(program->globalData.data, 0, kVmGlobalHeaderSize);
  for (int i = 0; i < 7; i++)
    StoreUInt32LE(program->globalData.data + 4 * i, r[i]);
  StoreUInt32LE(program->globalData.data + kVmHeaderBlockLength, size);
}

// Lends `block` at address 0, runs the program and returns its output.
inline std::vector<uint8_t> RunOn(FilterVm &vm, FilterProgram *program,
                                  const std::vector<uint8_t> &block) {
  vm.CopyToMemory(0, block.data(), static_cast<uint32_t>(block.size()));
  vm.RunProgram(program);
  return std::vector<uint8_t>(program->filteredData,
                              program->filteredData + program->filteredDataSize);
}

inline std::vector<uint8_t> RunStandard(FilterVm &vm, int kind, const std::vector<uint8_t> &block,
                                        const FilterParams &params = FilterParams()) {
  FilterProgram program;
  PrepareProgram(vm, filterenc::StandardFilterCode(kind), static_cast<uint32_t>(block.size()),
                 params, &program);
  return RunOn(vm, &program, block);
}

inline void LoadBits(BitReader &reader, const std::vector<uint8_t> &bytes) {
  memset(reader.buffer, 0, 64);
  memcpy(reader.buffer, bytes.data(), bytes.size());
  reader.bytePos = 0;
  reader.bitPos = 0;
}

inline uint32_t BitsConsumed(const BitReader &reader) {
  return static_cast<uint32_t>(reader.bytePos) * 8 + reader.bitPos;
}

}  // namespace filtertest
