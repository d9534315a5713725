// One filter record of the decoder: a slot definition (the decoded program
// of a slot and the data it keeps between runs) or a queued application
// (one block of the window with its registers and global data).
//
// A definition lives in Decompressor::filterSlots until the filters are
// reset; an application waits in Decompressor::filterQueue until the flush
// that writes its block. An application's program borrows the definition's
// instruction list (altCommands), so a definition outlives its applications:
// only ResetFilters removes definitions, and it empties the queue too.
#pragma once

#include <stdint.h>

#include "unpack/filters/filter_vm.h"

struct FilterRecord {
  FilterRecord() : blockStart(0), blockLength(0), execCount(0), nextWindow(0), parentSlot(0) {}

  uint32_t blockStart;   // window position of the block's first byte
  uint32_t blockLength;
  uint32_t execCount;    // definition: later uses of the slot; application: that count when queued
  uint8_t nextWindow;    // the next flush passes over it once (block lies past a window wrap)
  uint32_t parentSlot;   // index of the definition in filterSlots
  FilterProgram program;

  // Releases the program's arrays and, when asked, the record itself.
  void Destroy(bool free);

 private:
  FilterRecord(const FilterRecord &);
  FilterRecord &operator=(const FilterRecord &);
};

// A new empty record; an allocation failure is the fatal memory error.
FilterRecord *NewFilterRecord();
