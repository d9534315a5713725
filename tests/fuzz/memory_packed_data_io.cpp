// Memory-only implementation of the data channel's functions, following the
// channel's contract: reads bounded by packedLeft, 0 at the end, -1 on
// failure or when the data continues in the next volume; writes counted and
// summed in every mode, dropped whole when a memory target is too small.
#include "memory_packed_data_io.h"

#include <string.h>

#include "core/crc32.h"

// ReadPacked takes its bytes only from this global, so only one entry's input can be bound at a
// time.
MemoryPackedSource memoryPackedSource;
std::vector<uint8_t> memoryPackedSink;

void BindMemoryPackedInput(PackedDataIO &io, const uint8_t *data, size_t size, uint32_t chunk) {
  // Reset zeroes packedLeft, so it has to run before packedLeft is set. Resetting the source also
  // clears vary and failAfterReads, so a caller sets those after binding.
  io.Reset();
  memoryPackedSource = MemoryPackedSource();
  memoryPackedSource.data = data;
  memoryPackedSource.size = size;
  memoryPackedSource.chunk = chunk;
  io.packedLeft = (int64_t)size;
  memoryPackedSink.clear();
}

void PackedDataIO::Reset() {
  showProgress = 1;
  memoryOutput = testMode = skipUnpackedCrc = continuesInNextVolume = nextVolumeNeeded = 0;
  packedLeft = packedRead = unpackedWritten = processedBefore = grandTotal = 0;
  srcArchive = nullptr;
  destFile = nullptr;
  itemHeader = nullptr;
  encryptMethod = decryptMethod = 0;
  unpackedCrc = packedCrc = 0xFFFFFFFFu;
}

void PackedDataIO::BindFiles(ArchiveReader *archive, FileHandle *output) {
  if (archive) srcArchive = archive;
  if (output) destFile = output;
}

void PackedDataIO::TargetMemoryBuffer(uint8_t *buffer, uint32_t size) {
  memoryCursor = buffer;
  memoryRemaining = size;
  memoryOutput = 1;
}

void PackedDataIO::RecordCipherMethod(uint32_t method, const wchar_t *password, const uint8_t *salt,
                                      bool encrypt, bool unused) {
  // A null or empty password records method 0 in either direction.
  uint32_t m = (password && password[0]) ? method : 0;
  if (encrypt) encryptMethod = m;
  else decryptMethod = m;
}

int32_t PackedDataIO::ReadPacked(uint8_t *buffer, uint32_t count) {
  MemoryPackedSource &src = memoryPackedSource;
  if (count == 0) return 0;
  // Once reads reaches failAfterReads, every later call fails without counting a read.
  if (src.failAfterReads >= 0 && src.reads >= src.failAfterReads) return -1;
  src.reads++;
  int64_t n = count;
  // The count is capped three times: by packedLeft, then by chunk (a varying 1..chunk when vary is
  // nonzero), then by the bytes left in the source. For example, count 100 with packedLeft 50 and
  // chunk 7 gives 7.
  if (n > packedLeft) n = packedLeft;
  if (src.chunk != 0) {
    uint32_t most = src.chunk;
    if (src.vary != 0) {
      src.vary = src.vary * 1103515245u + 12345u;
      most = 1 + (src.vary >> 8) % src.chunk;
    }
    if (n > most) n = most;
  }
  if ((size_t)n > src.size - src.pos) n = (int64_t)(src.size - src.pos);
  if (n > 0) memcpy(buffer, src.data + src.pos, (size_t)n);
  src.pos += (size_t)n;
  packedRead += n;
  packedLeft -= n;
  // The read that empties packedLeft of a continuing entry still copies and counts its bytes, yet
  // returns -1.
  if (packedLeft == 0 && continuesInNextVolume) {
    nextVolumeNeeded = 1;
    return -1;
  }
  return (int32_t)n;
}

void PackedDataIO::WriteUnpacked(const uint8_t *data, uint32_t count) {
  if (memoryOutput) {
    // A write too large for the remaining buffer is dropped whole, but it is still counted and
    // added to the CRC below.
    if (count <= memoryRemaining) {
      memcpy(memoryCursor, data, count);
      memoryCursor += count;
      memoryRemaining -= count;
    }
  } else if (!testMode) {
    memoryPackedSink.insert(memoryPackedSink.end(), data, data + count);
  }
  unpackedWritten += count;
  if (!skipUnpackedCrc) unpackedCrc = Crc32Update(unpackedCrc, data, count);
}

void PackedDataIO::ReportProgress(int64_t current, int64_t total) {}

void KeepAlive() {}
