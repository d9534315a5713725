// The data channel of one decoding: packed bytes in (never past the entry's
// packed size), unpacked bytes out to a file or a memory buffer, with CRC-32,
// counts, test mode, progress and the keep-alive.
//
// This header is the seam between the decoder core and Windows: it names the
// archive, the output file and the header only as incomplete types, so the
// decoder (bit input, tables, LZ, filters, PPM) compiles without any Windows
// header. The product implementation is packed_data_io.cpp; the native fuzz
// build links a memory-only implementation of the same three functions.
#pragma once

#include <stdint.h>

class ArchiveReader;
class FileHandle;
struct BlockHeaderRecord;

// No virtual operations; the object owns nothing.
class PackedDataIO {
 public:
  // Reset leaves these three alone (they are set per archive or per target),
  // so the constructor gives them their first values.
  PackedDataIO() : memoryRemaining(0), memoryCursor(nullptr), progressTotal(0) { Reset(); }

  void Reset();
  void BindFiles(ArchiveReader *archive, FileHandle *output);
  void TargetMemoryBuffer(uint8_t *buffer, uint32_t size);
  void RecordCipherMethod(uint32_t method, const wchar_t *password, const uint8_t *salt,
                          bool encrypt, bool unused);

  // Bytes read; 0 at the end of the entry's packed data; -1 on failure or when
  // the packed data continues in the next volume.
  int32_t ReadPacked(uint8_t *buffer, uint32_t count);
  void WriteUnpacked(const uint8_t *data, uint32_t count);
  void ReportProgress(int64_t current, int64_t total);

  uint8_t memoryOutput;
  uint32_t memoryRemaining;
  uint8_t *memoryCursor;
  int64_t packedLeft;
  uint8_t showProgress;
  uint8_t testMode;
  uint8_t skipUnpackedCrc;
  ArchiveReader *srcArchive;
  FileHandle *destFile;
  BlockHeaderRecord *itemHeader;
  uint8_t continuesInNextVolume;
  uint8_t nextVolumeNeeded;
  int64_t progressTotal;
  int64_t packedRead;
  int64_t unpackedWritten;
  int64_t processedBefore;
  int64_t grandTotal;
  uint32_t unpackedCrc;
  uint32_t packedCrc;
  uint32_t encryptMethod;
  uint32_t decryptMethod;
};

// Keeps the start dialog responsive; ends the process with 255 after a cancel.
void KeepAlive();
