// extract-bench: throughput of extracting a large stored entry, printed beside
// a plain file copy of the same bytes made in the same run.
//
//   extract-bench.exe [megabytes [folder]]      (default 128, the temp folder)
//
// Both sides read from a file the system has just written (so both come from
// the cache) and write a new file in 64 KB pieces, in the given folder; the
// extraction adds what the engine does per byte (the CRC-32, progress and the
// keep-alive) and per entry (the archive's headers, the folder and file
// checks, the file times). Each side is timed sixteen times, the sides taking
// turns at going first, and the best run counts. A third side, the same
// extraction run on an archive of one entry of one byte, shows what the run,
// the archive and the entry cost apart from the data (the archive looked up
// twice, opened and checked; the output created, given its times and
// attributes); with the CRC-32, timed alone too, that is the gap to the copy.
// On a disk's file system (its write-back and journal) single runs of a big
// side spread by up to half their time, and the best of sixteen still moved
// the ratio between 0.65 and 1.2 from one run of the program to the next;
// scripts/bench therefore names a folder in memory where the machine has one,
// where single runs stay within a few per cent. The ratio is extraction over
// copy; the target is at least 0.9.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "errors/error_reporter.h"
#include "extract/extraction_command.h"
#include "extract/extractor.h"
#include "installer/installer_state.h"
#include "writer/archive_writer.h"

// The engine's callbacks: silent.
void ReportMessage(const wchar_t *, const wchar_t *format, ...) {
  if (format != nullptr && format[0] != 0) fwprintf(stderr, L"engine: %ls\n", format);
}
void LogError(const wchar_t *format, ...) {
  if (format != nullptr && format[0] != 0) fwprintf(stderr, L"engine: %ls\n", format);
}
bool ShowExtractingFileName(const char *, const wchar_t *, bool, bool, bool) { return true; }
void ReportDataProgress(uint64_t, uint64_t, uint64_t, uint64_t) {}
char AskOverwrite(char *, wchar_t *, uint32_t, uint32_t, uint32_t) { return 'Y'; }
bool AskPasswordForwarder(int, const char *, const wchar_t *, wchar_t *, uint32_t) { return false; }
void FinishAfterFatalError() {}
void PumpOneMessage() {}

namespace {

const uint32_t kPiece = 65536;

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return double(counter.QuadPart) / double(frequency.QuadPart);
}

bool WriteAll(HANDLE h, const uint8_t *data, size_t size) {
  while (size > 0) {
    DWORD chunk = DWORD(size < (1u << 24) ? size : (1u << 24)), written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr) || written != chunk) return false;
    data += chunk;
    size -= chunk;
  }
  return true;
}

bool WriteFileBytes(const std::wstring &path, const std::vector<const zoltest::Bytes *> &parts) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (const zoltest::Bytes *part : parts) ok = ok && WriteAll(h, part->data(), part->size());
  CloseHandle(h);
  return ok;
}

// The plain copy: 64 KB reads and writes, as simple as a copy gets.
double TimeCopy(const std::wstring &from, const std::wstring &to) {
  std::vector<uint8_t> buffer(kPiece);
  double start = Now();
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  HANDLE out = CreateFileW(to.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
  DWORD got = 0, written = 0;
  while (ReadFile(in, buffer.data(), kPiece, &got, nullptr) && got > 0)
    WriteFile(out, buffer.data(), got, &written, nullptr);
  CloseHandle(out);
  CloseHandle(in);
  double seconds = Now() - start;
  DeleteFileW(to.c_str());
  return seconds;
}

double TimeExtract(const std::wstring &archive, const std::wstring &dest, const wchar_t *output) {
  SetCurrentDirectoryW(dest.c_str());
  double start = Now();
  {
    ExtractionCommand command;
    command.commandLetter = 'X';
    command.fileMasks->AddNarrow("*");
    command.AddArchiveName(nullptr, archive.c_str());
    command.modifiedTimeMode = command.createdTimeMode = command.accessedTimeMode = 4;
    Extractor extractor;
    extractor.ProcessAllArchives(&command);
  }
  double seconds = Now() - start;
  SetFileAttributesW(output, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(output);
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  uint64_t megabytes = argc > 1 ? strtoull(argv[1], nullptr, 10) : 128;
  if (megabytes == 0 || megabytes > 2000) megabytes = 128;
  size_t size = size_t(megabytes) << 20;

  wchar_t temp[1024];
  GetTempPathW(1024, temp);
  wchar_t folder[1000];  // a name that does not fit leaves the temp folder
  if (argc > 2 && MultiByteToWideChar(CP_ACP, 0, argv[2], -1, folder, 1000) > 1) {
    wcscpy(temp, folder);
    if (temp[wcslen(temp) - 1] != L'\\') wcscat(temp, L"\\");
  }
  std::wstring root = std::wstring(temp) + L"zol-extract-bench-" +
                      std::to_wstring(GetCurrentProcessId()) + L"\\";
  std::wstring dest = root + L"dest\\";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(dest.c_str(), nullptr);

  zoltest::Bytes data(size);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    data[i] = uint8_t(x >> 16);
  }
  zoltest::EntrySpec entry;
  entry.name = zoltest::OemName("big.bin");
  entry.packedSize = size;
  entry.unpackedSize = size;
  entry.dataCrc = zoltest::Crc32(data);
  zoltest::MainHeaderSpec main;
  zoltest::Bytes head = zoltest::Marker();
  zoltest::Bytes mainHeader = zoltest::EncodeMainHeader(main);
  head.insert(head.end(), mainHeader.begin(), mainHeader.end());
  zoltest::Bytes entryHeader = zoltest::EncodeEntryHeader(entry);
  head.insert(head.end(), entryHeader.begin(), entryHeader.end());
  zoltest::Bytes tail = zoltest::EncodeEnd(zoltest::EndSpec());

  // The same archive around an entry of one byte: what an extraction costs
  // apart from the data.
  zoltest::ArchiveBuilder small(main);
  small.AddEntry(zoltest::StoredFile(entry.name, zoltest::Bytes(1, 0x5A)));
  small.AddEnd();

  std::wstring archive = root + L"big.zol";
  std::wstring smallArchive = root + L"small.zol";
  std::wstring source = root + L"source.bin";
  if (!WriteFileBytes(archive, {&head, &data, &tail}) || !WriteFileBytes(source, {&data}) ||
      !WriteFileBytes(smallArchive, {&small.bytes})) {
    fprintf(stderr, "extract-bench: cannot write the test files\n");
    return 1;
  }
  // The CRC-32 alone, the one per-byte cost the copy does not have.
  double crcBest = 1e30;
  for (int run = 0; run < 3; run++) {
    double start = Now();
    volatile uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; i += kPiece) crc = Crc32Update(crc, data.data() + i, kPiece);
    double seconds = Now() - start;
    if (seconds < crcBest) crcBest = seconds;
  }
  data.clear();
  data.shrink_to_fit();

  InstallerState::instance = GetModuleHandleW(nullptr);
  InstallerState::resourceModule = InstallerState::instance;
  PrepareArchiveOperation();

  // Three sides: the plain copy, the extraction, and the extraction of one
  // byte. They take turns at going first: each big side writes 128 MB, and
  // the system's write-back of one side's dirty pages can fall into another's.
  double best[3] = {1e30, 1e30, 1e30};
  std::wstring output = dest + L"big.bin";
  for (int run = 0; run < 16; run++) {
    for (int k = 0; k < 3; k++) {
      int side = (run + k) % 3;
      double t = side == 0   ? TimeCopy(source, root + L"copy.bin")
                 : side == 1 ? TimeExtract(archive, dest, output.c_str())
                             : TimeExtract(smallArchive, dest, output.c_str());
      if (t < best[side]) best[side] = t;
    }
  }
  const double copyBest = best[0], extractBest = best[1], entryBest = best[2];
  bool ok = ErrorReporter::exitCode == 0;

  DeleteFileW(archive.c_str());
  DeleteFileW(smallArchive.c_str());
  DeleteFileW(source.c_str());
  SetCurrentDirectoryW(temp);
  RemoveDirectoryW(dest.c_str());
  RemoveDirectoryW(root.c_str());

  double mb = double(size) / 1048576.0;
  double ratio = copyBest / extractBest;
  printf("stored extraction %llu MB: %.0f MB/s; plain copy: %.0f MB/s; ratio %.2f (target >= 0.90: %s)%s\n",
         (unsigned long long)megabytes, mb / extractBest, mb / copyBest, ratio,
         ratio >= 0.9 ? "REACHED" : "not reached", ok ? "" : " [extraction reported errors]");
  printf("  (CRC-32 alone over the same bytes: %.0f MB/s)\n", mb / crcBest);
  printf("  (the same extraction of an archive holding one byte: %.2f ms, what the run, the archive and the"
         " entry cost apart from the data)\n",
         entryBest * 1e3);
  return ok ? 0 : 1;
}
