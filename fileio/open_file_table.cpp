// The open-file table and the close-all step of a fatal exit.
#include "fileio/open_file_table.h"

#include "fileio/file_handle.h"

FileHandle *OpenFileTable::slots[OpenFileTable::kSlots];
uint32_t OpenFileTable::closeAllDepth;

void OpenFileTable::Register(FileHandle *file) {
  // A second registration of the same object would leave a dangling slot
  // behind after its first Close (which empties only one slot).
  if (Contains(file)) return;
  for (FileHandle *&slot : slots) {
    if (slot == nullptr) {
      slot = file;
      return;
    }
  }
}

void OpenFileTable::Unregister(FileHandle *file) {
  for (FileHandle *&slot : slots) {
    if (slot == file) {
      slot = nullptr;
      return;
    }
  }
}

bool OpenFileTable::Contains(const FileHandle *file) {
  for (FileHandle *slot : slots) {
    if (slot == file) return true;
  }
  return false;
}

bool CloseAllOpenFiles() {
  OpenFileTable::closeAllDepth++;
  bool result = true;
  for (FileHandle *&slot : OpenFileTable::slots) {
    FileHandle *file = slot;
    if (file == nullptr) continue;
    // No report and no second fatal exit from inside the fatal exit.
    file->reportErrors = 0;
    bool done = file->createdHere ? file->CloseAndDelete() : file->Close();
    if (done) {
      slot = nullptr;
    } else {
      result = false;
    }
  }
  OpenFileTable::closeAllDepth--;
  return result;
}
