// The filter machine's memory, the recognition of the standard filter codes
// and the run of a prepared program.
//
// A run loads the registers and the global area afresh, walks the instruction
// list (which in practice means: call one native standard filter, or nothing)
// and reads the filtered block's address and length back from the header
// words. The memory itself is never cleared: bytes a run does not write keep
// what earlier blocks left, exactly as the compressor's own machine behaves.
// Every address the run hands back is masked and range-checked here, so the
// decoder can write the result out without further checks.
#include "unpack/filters/filter_vm.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "core/crc32.h"
#include "errors/error_reporter.h"

// The seven standard filter codes, known by length and CRC-32 of all bytes.
struct StandardFilterSignature {
  uint32_t length;
  uint32_t crc;
  StandardFilterType type;
};

static const StandardFilterSignature kStandardFilters[] = {
    {53, 0xAD576887u, kFilterX86Call},     {57, 0x3CD7E57Eu, kFilterX86CallJump},
    {120, 0x3769893Fu, kFilterIa64},       {149, 0x1C2C5DC8u, kFilterRgb},
    {216, 0xBC85E701u, kFilterAudio},      {29, 0x0E06077Du, kFilterDelta},
    {40, 0x46B9C560u, kFilterEscape},
};
static_assert(sizeof(kStandardFilters) / sizeof(kStandardFilters[0]) == 7, "seven filters");

FilterProgram::FilterProgram()
    : altCommands(0), commandCount(0), filteredData(0), filteredDataSize(0) {
  memset(initRegisters, 0, sizeof(initRegisters));
}

// The arrays free themselves; `altCommands` belongs to the slot definition.
FilterProgram::~FilterProgram() {}

FilterVm::FilterVm() : memory(0), flags(0) {
  memset(R, 0, sizeof(R));
}

FilterVm::~FilterVm() {
  free(memory);
}

void FilterVm::Init() {
  if (memory != 0)
    return;
  memory = static_cast<uint8_t *>(malloc(kVmMemorySize + 4));
  if (memory == 0)
    ErrorReporter::FailOutOfMemory();
}

void FilterVm::CopyToMemory(uint32_t position, const uint8_t *source, uint32_t size) {
  if (position >= kVmMemorySize || source == memory + position || size == 0)
    return;
  if (size > kVmMemorySize - position)
    size = kVmMemorySize - position;
  memmove(memory + position, source, size);
}

StandardFilterType FilterVm::IdentifyStandardFilter(const uint8_t *code, uint32_t length) {
  uint32_t crc = 0;
  bool crcDone = false;
  for (size_t i = 0; i < sizeof(kStandardFilters) / sizeof(kStandardFilters[0]); i++) {
    if (kStandardFilters[i].length != length)
      continue;
    if (!crcDone) {
      crc = Crc32Update(0xFFFFFFFFu, code, length) ^ 0xFFFFFFFFu;
      crcDone = true;
    }
    if (kStandardFilters[i].crc == crc)
      return kStandardFilters[i].type;
  }
  return kFilterNone;
}

uint32_t FilterVm::ReadGlobalWord(uint32_t offset) const {
  return LoadUInt32LE(memory + kVmGlobalAddress + offset);
}

void FilterVm::WriteGlobalWord(uint32_t offset, uint32_t value) {
  StoreUInt32LE(memory + kVmGlobalAddress + offset, value);
}

void FilterVm::RunProgram(FilterProgram *program) {
  assert(memory != 0);
  memcpy(R, program->initRegisters, sizeof(program->initRegisters));

  // Global data, then static data, together at most the 8 KB global area.
  uint32_t globalSize = program->globalData.size;
  if (globalSize > kVmGlobalAreaSize)
    globalSize = kVmGlobalAreaSize;
  if (globalSize != 0)
    memcpy(memory + kVmGlobalAddress, program->globalData.data, globalSize);
  uint32_t staticSize = program->staticData.size;
  if (staticSize > kVmGlobalAreaSize - globalSize)
    staticSize = kVmGlobalAreaSize - globalSize;
  if (staticSize != 0)
    memcpy(memory + kVmGlobalAddress + globalSize, program->staticData.data, staticSize);

  flags = 0;
  R[7] = kVmMemorySize;

  VmInstruction *list = program->altCommands != 0 ? program->altCommands : program->commands.data;
  if (!StepInstructions(list, program->commandCount) && list != 0 && program->commandCount > 0) {
    list[0].opcode = kVmOpReturn;
  }

  // The result as the header words now give it; a range that does not fit
  // below the end of memory yields an empty block.
  uint32_t address = ReadGlobalWord(kVmHeaderBlockAddress) & kVmAddressMask;
  uint32_t length = ReadGlobalWord(kVmHeaderBlockLength) & kVmAddressMask;
  if (address + length >= kVmMemorySize) {
    address = 0;
    length = 0;
  }
  program->filteredData = memory + address;
  program->filteredDataSize = length;

  program->globalData.SetSize(0);
  uint32_t keep = ReadGlobalWord(kVmHeaderKeepSize);
  if (keep > kVmUserGlobalLimit)
    keep = kVmUserGlobalLimit;
  if (keep != 0) {
    program->globalData.SetSize(keep + kVmGlobalHeaderSize);
    memcpy(program->globalData.data, memory + kVmGlobalAddress, keep + kVmGlobalHeaderSize);
  }
}

// Only two opcodes have an effect: the native standard filter and return.
// Every list ends with a return, so the walk always ends at the first one.
bool FilterVm::StepInstructions(VmInstruction *list, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    const VmInstruction &cmd = list[i];
    if (cmd.opcode == kVmOpReturn)
      return true;
    if (cmd.opcode == kVmOpStandardFilter)
      RunStandardFilter(static_cast<int32_t>(cmd.operand1.data));
  }
  return false;
}
