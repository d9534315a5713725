// The table of open files that a fatal exit closes.
//
// Every FileHandle with an open file sits in one of 256 slots, so that
// CloseAllOpenFiles can close them all and delete each output that was being
// written when the process has to end. The program keeps only a few files open
// at a time; a 257th is simply not registered (and then neither closed nor
// deleted by a fatal exit). One thread, no lock.
#pragma once

#include <stdint.h>

class FileHandle;

struct OpenFileTable {
  static constexpr uint32_t kSlots = 256;

  static FileHandle *slots[kSlots];  // null = empty
  // How many CloseAllOpenFiles runs are in progress: a close that fails
  // during one keeps its slot.
  static uint32_t closeAllDepth;

  // First empty slot from 0 upward; nothing when the object is already in the
  // table or every slot is taken.
  static void Register(FileHandle *file);
  // Empties the first slot that holds the object.
  static void Unregister(FileHandle *file);
  static bool Contains(const FileHandle *file);
};

// Closes every registered file with error reporting switched off, deleting
// each one that was created here (unless its deletion is not allowed). False
// when a file failed to close or to be deleted; that slot is kept.
bool CloseAllOpenFiles();
