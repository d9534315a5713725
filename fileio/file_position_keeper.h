// A scope guard that puts a file back at the position it had when the guard
// was made - unless the file was closed (and maybe reopened) meanwhile, which
// the file's close counter shows; seeking then would move some other file.
// The archive reader wraps its marker search and comment reading in one.
#pragma once

#include <stdint.h>

#include "fileio/file_handle.h"

class FilePositionKeeper {
 public:
  explicit FilePositionKeeper(FileHandle *f)
      : file(f), position(f->Tell()), closeCounter(f->closeCounter) {}
  ~FilePositionKeeper() {
    if (file->closeCounter == closeCounter) file->Seek(position, FILE_BEGIN);
  }
  FilePositionKeeper(const FilePositionKeeper &) = delete;
  FilePositionKeeper &operator=(const FilePositionKeeper &) = delete;

  FileHandle *file;
  int64_t position;
  int32_t closeCounter;
};
