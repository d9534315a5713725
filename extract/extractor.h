// The driver of one extraction run.
//
// One Extractor lives on the stack of the installation step. It owns the
// decoder (with its 4 MB window) and the data channel for the whole run, walks
// the command's archive names, opens each archive and turns its blocks into
// files and folders (extract_entry.cpp). The decoder keeps its state from
// entry to entry, because a solid archive continues one stream over all its
// entries: an entry that is not written is still decoded, into nothing.
//
// There is no volume switching: following volumes only count towards the
// progress total, and an archive ends where this file's data ends.
#pragma once

#include <stdint.h>

#include "core/date_time.h"
#include "unpack/packed_data_io.h"

class ArchiveReader;
class Decompressor;
class ExtractionCommand;
class FileHandle;

class Extractor {
 public:
  Extractor();
  ~Extractor();

  void ProcessAllArchives(ExtractionCommand *command);
  // The archive named by arcName/arcNameW.
  void ProcessArchive(ExtractionCommand *command);
  void BeginArchive(ExtractionCommand *command, ArchiveReader *archive);
  // One block just read by the archive; false ends the archive.
  bool ProcessBlock(ExtractionCommand *command, ArchiveReader *archive, uint32_t headerSize);

  DateTime startTime;
  PackedDataIO io;
  Decompressor *decompressor;
  uint32_t entriesDone;        // folders made or attempted, files created: whole run
  uint32_t entriesMatched;     // wanted file entries finished in this archive
  bool allMatchesExact;
  bool solidPasswordProven;
  char arcName[1024];
  wchar_t arcNameW[1024];
  wchar_t password[128];
  bool entryWritten;
  char destName[1024];
  wchar_t destNameW[1024];
  bool cancelled;              // the password prompt was refused
  bool authenticityBlockSeen;

 private:
  bool ProcessFileEntry(ExtractionCommand *command, ArchiveReader *archive);
  void ExtractFolder(ExtractionCommand *command, ArchiveReader *archive, bool useWide);
  bool BuildDestination(ExtractionCommand *command, const char *entryName,
                        const wchar_t *entryWideName, bool useWide);

  Extractor(const Extractor &) = delete;
  Extractor &operator=(const Extractor &) = delete;
};
