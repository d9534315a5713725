// PackedDataIO: the data channel of one decoding, and the keep-alive.
//
// Input: packed bytes of the current entry from the archive, never more than
// packedLeft, with a CRC of them for an entry that continues in the next
// volume. Output: unpacked bytes to the output file or a memory buffer (a
// write that does not fit is dropped whole), counted and summed in every
// case, test mode included. Each read and write ends in KeepAlive, which lets
// the start dialog breathe and ends the process once the user has cancelled.
//
// Invariants: packedLeft only decreases and never goes below 0 (a read asks
// for at most packedLeft bytes); packedRead + packedLeft stays the entry's
// packed size as the caller set it.
#include "unpack/packed_data_io.h"

#include <windows.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "core/crc32.h"
#include "errors/error_reporter.h"
#include "fileio/file_handle.h"
#include "installer/installer_state.h"

void PackedDataIO::Reset() {
  showProgress = 1;
  memoryOutput = 0;
  testMode = 0;
  skipUnpackedCrc = 0;
  continuesInNextVolume = 0;
  nextVolumeNeeded = 0;
  packedLeft = 0;
  packedRead = 0;
  unpackedWritten = 0;
  processedBefore = 0;
  grandTotal = 0;
  srcArchive = nullptr;
  destFile = nullptr;
  itemHeader = nullptr;
  encryptMethod = 0;
  decryptMethod = 0;
  unpackedCrc = 0xFFFFFFFF;
  packedCrc = 0xFFFFFFFF;
}

void PackedDataIO::BindFiles(ArchiveReader *archive, FileHandle *output) {
  if (archive != nullptr) srcArchive = archive;
  if (output != nullptr) destFile = output;
}

void PackedDataIO::TargetMemoryBuffer(uint8_t *buffer, uint32_t size) {
  memoryCursor = buffer;
  memoryRemaining = size;
  memoryOutput = 1;
}

// Only recorded: no decryption exists, so encrypted data decodes as stored.
void PackedDataIO::RecordCipherMethod(uint32_t method, const wchar_t *password, const uint8_t *,
                                      bool encrypt, bool) {
  uint32_t recorded = (password != nullptr && password[0] != 0) ? method : 0;
  if (encrypt)
    encryptMethod = recorded;
  else
    decryptMethod = recorded;
}

int32_t PackedDataIO::ReadPacked(uint8_t *buffer, uint32_t count) {
  int32_t result = 0;
  if (count != 0) {
    if (srcArchive == nullptr || !srcArchive->IsOpen()) return -1;
    // Never past the entry's packed data, and never more than a read can say.
    uint64_t left = packedLeft > 0 ? uint64_t(packedLeft) : 0;
    uint32_t n = count < left ? count : uint32_t(left);
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    int32_t got = n != 0 ? srcArchive->Read(buffer, n) : 0;
    if (got < 0) return -1;
    const BlockHeaderRecord *item = itemHeader != nullptr ? itemHeader : &srcArchive->fileHeader;
    if (item->flags & kEntryFlagToNextVolume) packedCrc = Crc32Update(packedCrc, buffer, uint32_t(got));
    packedRead += got;
    packedLeft -= got;
    if (packedLeft == 0 && continuesInNextVolume) {
      nextVolumeNeeded = 1;
      return -1;
    }
    result = got;
  }
  if (srcArchive != nullptr) ReportProgress(srcArchive->blockStart + packedRead, progressTotal);
  KeepAlive();
  return result;
}

void PackedDataIO::WriteUnpacked(const uint8_t *data, uint32_t count) {
  if (memoryOutput) {
    if (count <= memoryRemaining) {
      if (count != 0) memcpy(memoryCursor, data, count);
      memoryCursor += count;
      memoryRemaining -= count;
    }
  } else if (!testMode && destFile != nullptr) {
    destFile->Write(data, count);
  }
  unpackedWritten += count;
  if (!skipUnpackedCrc) unpackedCrc = Crc32Update(unpackedCrc, data, count);
  KeepAlive();
}

void PackedDataIO::ReportProgress(int64_t current, int64_t total) {
  if (!showProgress || srcArchive == nullptr) return;
  if (grandTotal != 0) {
    current += processedBefore;
    total = grandTotal;
  }
  ReportDataProgress(uint64_t(unpackedWritten), uint64_t(srcArchive->fileHeader.unpackedSize),
                     uint64_t(current), uint64_t(total));
}

namespace {
// The first call's tick count, and whether 50 ms have passed since: once they
// have, every later call polls. Latching it keeps the poll on for good, also
// past the wrap of the tick count.
bool keepAliveStarted = false;
bool keepAliveWarm = false;
DWORD keepAliveStart = 0;
constexpr DWORD kKeepAliveGraceMs = 50;
}  // namespace

void KeepAlive() {
  if (!keepAliveWarm) {
    DWORD now = GetTickCount();
    if (!keepAliveStarted) {
      keepAliveStarted = true;
      keepAliveStart = now;
    }
    if (now - keepAliveStart <= kKeepAliveGraceMs) return;
    keepAliveWarm = true;
  }
  if (InstallerState::userCancelled) {
    ErrorReporter::SetExitCode(kExitUserCancel);
    ErrorReporter::Terminate(kExitUserCancel);
  }
  PumpOneMessage();
}
