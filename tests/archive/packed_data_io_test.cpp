// PackedDataIO: the packed side never reads past the entry's packed size, the
// unpacked side counts and sums right however the bytes are cut up, memory,
// file and test-mode output, the volume continuation, and the keep-alive that
// ends the process once the user has cancelled.
#include <gtest/gtest.h>

#include <string.h>

#include "archive_test_util.h"
#include "core/crc32.h"

using namespace zoltest;
using archivetest::OpenReader;
using archivetest::ResetWorld;
using archivetest::TempArchive;

namespace {

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + (i >> 8));
  return b;
}

// An archive whose first entry holds `data`, followed by more blocks, so that
// reading past the packed size would meet other bytes rather than the end.
struct EntryFixture {
  explicit EntryFixture(const Bytes &data) : reader(Build(data)) {
    EXPECT_TRUE(reader.reader.LocateAndVerify(false));
    EXPECT_NE(reader.reader.ReadBlockHeader(), 0u);
    io.packedLeft = reader.reader.fileHeader.packedSize;
    io.BindFiles(&reader.reader, nullptr);
  }
  static Bytes Build(const Bytes &data) {
    ArchiveBuilder a;
    a.AddEntry(StoredFile(OemName("data.bin"), data));
    a.AddEntry(StoredFile("after.bin", std::string(5000, 'X')));
    a.AddEnd();
    dataStart = a.DataStart(1);
    return a.bytes;
  }
  static size_t dataStart;
  OpenReader reader;
  PackedDataIO io;
};
size_t EntryFixture::dataStart;

TEST(PackedDataIO, ReadsNeverPassThePackedSize) {
  const size_t sizes[] = {0, 1, 6, 7, 100, 70000};
  const uint32_t chunks[] = {1, 2, 7, 32768, 1u << 20};
  for (size_t size : sizes) {
    for (uint32_t chunk : chunks) {
      ResetWorld();
      Bytes data = Pattern(size);
      EntryFixture f(data);
      Bytes got;
      std::vector<uint8_t> buf(chunk);
      for (int guard = 0; guard < 200000; guard++) {
        int32_t n = f.io.ReadPacked(buf.data(), chunk);
        ASSERT_GE(n, 0);
        ASSERT_LE(uint32_t(n), chunk);
        if (n == 0) break;
        got.insert(got.end(), buf.begin(), buf.begin() + n);
      }
      EXPECT_EQ(got, data) << "size " << size << " chunk " << chunk;
      EXPECT_EQ(f.io.packedRead, int64_t(size));
      EXPECT_EQ(f.io.packedLeft, 0);
      EXPECT_EQ(f.reader.reader.Tell(), int64_t(EntryFixture::dataStart + size));
      // At the end every read gives 0.
      EXPECT_EQ(f.io.ReadPacked(buf.data(), chunk), 0);
      EXPECT_EQ(f.io.nextVolumeNeeded, 0);
    }
  }
}

// Writes `data` in pieces of `chunk` bytes (0: all at once).
void WriteInChunks(PackedDataIO &io, const Bytes &data, size_t chunk) {
  size_t step = chunk == 0 ? data.size() : chunk;
  for (size_t at = 0; at < data.size(); at += step) {
    size_t n = data.size() - at < step ? data.size() - at : step;
    io.WriteUnpacked(data.data() + at, uint32_t(n));
  }
  if (data.empty()) io.WriteUnpacked(data.data(), 0);
}

TEST(PackedDataIO, CrcAndCountsInChunks) {
  const size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 1000, 65537};
  const size_t chunks[] = {1, 2, 7, 0};
  for (size_t size : sizes) {
    for (size_t chunk : chunks) {
      ResetWorld();
      Bytes data = Pattern(size);
      PackedDataIO io;
      Bytes out(size + 1, 0xEE);
      io.TargetMemoryBuffer(out.data(), uint32_t(size));
      WriteInChunks(io, data, chunk);
      EXPECT_EQ(~io.unpackedCrc, Crc32(data)) << size << "/" << chunk;
      EXPECT_EQ(io.unpackedWritten, int64_t(size)) << size << "/" << chunk;
      EXPECT_EQ(Bytes(out.begin(), out.begin() + size), data) << size << "/" << chunk;
      EXPECT_EQ(out[size], 0xEE) << "wrote past the buffer";
      EXPECT_EQ(io.memoryRemaining, 0u);
    }
  }
}

TEST(PackedDataIO, MemoryBufferOneByteShortDropsTheLastWriteWhole) {
  ResetWorld();
  Bytes data = Pattern(21);
  PackedDataIO io;
  Bytes out(20, 0);
  io.TargetMemoryBuffer(out.data(), 20);
  WriteInChunks(io, data, 7);  // 7 + 7 fit, the last 7 does not
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 14), Bytes(data.begin(), data.begin() + 14));
  EXPECT_EQ(Bytes(out.begin() + 14, out.end()), Bytes(6, 0));
  EXPECT_EQ(io.memoryRemaining, 6u);
  EXPECT_EQ(io.unpackedWritten, 21);
  EXPECT_EQ(~io.unpackedCrc, Crc32(data));
}

TEST(PackedDataIO, FileOutputAndTestMode) {
  for (bool testMode : {false, true}) {
    ResetWorld();
    Bytes data = Pattern(5000);
    TempArchive target(Bytes{});
    FileHandle out;
    ASSERT_TRUE(out.Create(target.path.c_str(), nullptr, false));
    PackedDataIO io;
    io.testMode = testMode;
    io.BindFiles(nullptr, &out);
    EXPECT_EQ(io.destFile, &out);
    WriteInChunks(io, data, 7);
    out.Close();
    Bytes written;
    ASSERT_TRUE(ReadWholeFile(target.path, written));
    EXPECT_EQ(written, testMode ? Bytes() : data);
    EXPECT_EQ(io.unpackedWritten, 5000);
    EXPECT_EQ(~io.unpackedCrc, Crc32(data));
  }
}

TEST(PackedDataIO, SkipUnpackedCrc) {
  PackedDataIO io;
  Bytes out(3);
  io.TargetMemoryBuffer(out.data(), 3);
  io.skipUnpackedCrc = 1;
  io.WriteUnpacked(reinterpret_cast<const uint8_t *>("abc"), 3);
  EXPECT_EQ(io.unpackedCrc, 0xFFFFFFFFu);
  EXPECT_EQ(io.unpackedWritten, 3);
}

TEST(PackedDataIO, ContinuationInNextVolume) {
  ResetWorld();
  Bytes data = Pattern(10);
  EntryFixture f(data);
  f.io.continuesInNextVolume = 1;
  BlockHeaderRecord item;
  item.flags = kEntryToNextVolume;
  f.io.itemHeader = &item;
  uint8_t buf[16];
  EXPECT_EQ(f.io.ReadPacked(buf, 4), 4);
  // The read that empties the entry gives -1; its bytes still count.
  EXPECT_EQ(f.io.ReadPacked(buf + 4, 16), -1);
  EXPECT_EQ(f.io.nextVolumeNeeded, 1);
  EXPECT_EQ(f.io.packedRead, 10);
  EXPECT_EQ(~f.io.packedCrc, Crc32(data));
}

TEST(PackedDataIO, PackedCrcOnlyForContinuedEntries) {
  ResetWorld();
  EntryFixture f(Pattern(10));
  uint8_t buf[16];
  EXPECT_EQ(f.io.ReadPacked(buf, 16), 10);
  EXPECT_EQ(f.io.packedCrc, 0xFFFFFFFFu);  // fileHeader has no flag 0x02
}

TEST(PackedDataIO, ZeroCountAndClosedArchive) {
  ResetWorld();
  EntryFixture f(Pattern(10));
  uint8_t buf[4];
  int before = recordedUi.progressCalls;
  EXPECT_EQ(f.io.ReadPacked(buf, 0), 0);
  EXPECT_EQ(recordedUi.progressCalls, before + 1);  // still reports progress
  EXPECT_EQ(f.io.packedLeft, 10);
  f.io.showProgress = 0;
  EXPECT_EQ(f.io.ReadPacked(buf, 4), 4);
  EXPECT_EQ(recordedUi.progressCalls, before + 1);
  f.reader.reader.Close();
  EXPECT_EQ(f.io.ReadPacked(buf, 4), -1);
  EXPECT_EQ(f.io.packedLeft, 6);

  PackedDataIO unbound;
  unbound.packedLeft = 5;
  EXPECT_EQ(unbound.ReadPacked(buf, 4), -1);
}

// Progress runs by the position reached in the archive file: from the block's
// start to the archive's length, or across all archives of the run.
TEST(PackedDataIO, Progress) {
  ResetWorld();
  EntryFixture f(Pattern(100));
  const BlockHeaderRecord &h = f.reader.reader.fileHeader;
  f.io.progressTotal = 5000;
  uint8_t buf[64];
  Bytes out(100);
  f.io.TargetMemoryBuffer(out.data(), 100);
  f.io.WriteUnpacked(buf, 30);
  EXPECT_EQ(f.io.ReadPacked(buf, 40), 40);
  int64_t at = f.reader.reader.blockStart + 40;
  EXPECT_EQ(recordedUi.lastProgress[0], 30u);
  EXPECT_EQ(recordedUi.lastProgress[1], uint64_t(h.unpackedSize));
  EXPECT_EQ(recordedUi.lastProgress[2], uint64_t(at));
  EXPECT_EQ(recordedUi.lastProgress[3], 5000u);
  f.io.grandTotal = 90000;
  f.io.processedBefore = 20000;
  EXPECT_EQ(f.io.ReadPacked(buf, 10), 10);
  EXPECT_EQ(recordedUi.lastProgress[2], uint64_t(20000 + at + 10));
  EXPECT_EQ(recordedUi.lastProgress[3], 90000u);
}

TEST(PackedDataIO, ResetKeepsTheArchiveTotalsAndTarget) {
  PackedDataIO io;
  EXPECT_EQ(io.progressTotal, 0);
  EXPECT_EQ(io.memoryCursor, nullptr);
  EXPECT_EQ(io.memoryRemaining, 0u);
  EXPECT_EQ(io.showProgress, 1);
  uint8_t buf[4];
  io.TargetMemoryBuffer(buf, 4);
  io.progressTotal = 1234;
  io.grandTotal = 99;
  io.packedLeft = 3;
  io.unpackedCrc = 0;
  io.Reset();
  EXPECT_EQ(io.progressTotal, 1234);
  EXPECT_EQ(io.memoryCursor, buf);
  EXPECT_EQ(io.memoryRemaining, 4u);
  EXPECT_EQ(io.memoryOutput, 0);
  EXPECT_EQ(io.grandTotal, 0);
  EXPECT_EQ(io.packedLeft, 0);
  EXPECT_EQ(io.unpackedCrc, 0xFFFFFFFFu);

  wchar_t password[] = L"pw";
  io.RecordCipherMethod(29, password, nullptr, false, false);
  EXPECT_EQ(io.decryptMethod, 29u);
  io.RecordCipherMethod(36, L"", nullptr, false, true);
  EXPECT_EQ(io.decryptMethod, 0u);
  io.RecordCipherMethod(36, password, nullptr, true, true);
  EXPECT_EQ(io.encryptMethod, 36u);
}

// Waits until the tick count itself is past the keep-alive's grace: the
// keep-alive measures it in ticks, and under a loaded Wine a fixed sleep once
// ended with the tick count still inside it.
void WaitPastGrace() {
  DWORD since = GetTickCount();
  while (GetTickCount() - since <= 60) Sleep(10);
}

// The keep-alive: during the first 50 ms it neither pumps nor honours a
// cancel; after that, a cancel ends the process with 255. Run in a child.
void CancelAfterGrace() {
  InstallerState::userCancelled = true;
  KeepAlive();
  if (recordedUi.pumpCalls != 0) ExitProcess(7);
  WaitPastGrace();
  KeepAlive();
  ExitProcess(9);  // not reached
}

TEST(PackedDataIODeathTest, KeepAliveEndsTheProcessOnCancel) {
  EXPECT_EXIT(CancelAfterGrace(), ::testing::ExitedWithCode(255), "");
}

void PumpAfterGrace() {
  KeepAlive();
  WaitPastGrace();
  KeepAlive();
  KeepAlive();
  ExitProcess(recordedUi.pumpCalls == 2 ? 40 : 41);
}

TEST(PackedDataIODeathTest, KeepAlivePumpsOneMessagePerCall) {
  EXPECT_EXIT(PumpAfterGrace(), ::testing::ExitedWithCode(40), "");
}

}  // namespace
