// Fuzzes the archive reader on its block headers, natively with libFuzzer,
// AddressSanitizer and UndefinedBehaviorSanitizer: finding the marker, the
// main header, then every block header up to the end (file and service
// records, Unicode and packed names, extended times, sizes, positions) the
// way the extractor walks them.
//
// The input is a whole archive file. The reader's FileHandle is served from
// the input in memory, and the Windows calls of the core text files are
// stood in for below (header_shim/windows.h): a double-byte ANSI code page
// whose lead bytes are 0x81-0xFE, so names are walked by characters as on
// such a system; OEM is the same page. Built by scripts/fuzz --headers.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/packed_name_decoder.h"
#include "core/codepage.h"
#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "installer/installer_state.h"

namespace {
const uint8_t *input = nullptr;
size_t inputSize = 0;
int64_t position = 0;

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
}  // namespace

// ---- the file, from memory ----

FileHandle::FileHandle()
    : handle(INVALID_HANDLE_VALUE), createdHere(0), deleteAllowed(1), reportErrors(1),
      shareWrite(0), closeCounter(0) {
  name[0] = 0;
  wideName[0] = 0;
}
FileHandle::~FileHandle() { Close(); }
bool FileHandle::OpenOrReport(const char *, const wchar_t *) {
  handle = reinterpret_cast<HANDLE>(1);
  position = 0;
  return true;
}
bool FileHandle::Close() {
  handle = INVALID_HANDLE_VALUE;
  closeCounter++;
  return true;
}
int32_t FileHandle::Read(void *buffer, uint32_t n) {
  if (!IsOpen()) abort();
  if (int32_t(n) < 0) abort();  // a read must fit in int32_t
  if (position >= int64_t(inputSize)) return 0;
  size_t left = inputSize - size_t(position);
  size_t got = n < left ? n : left;
  memcpy(buffer, input + position, got);
  position += int64_t(got);
  return int32_t(got);
}
// The comment is unpacked into memory: nothing is ever written to a file.
void FileHandle::Write(const void *, uint32_t) { abort(); }
int64_t FileHandle::Tell() { return position; }
bool FileHandle::SeekRaw(int64_t offset, uint32_t method) {
  int64_t base = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? position : int64_t(inputSize);
  int64_t to = int64_t(uint64_t(base) + uint64_t(offset));
  // NTFS positions stop at 2^63 - 1 as well; a negative one is refused.
  if (to < 0) return false;
  position = to;
  return true;
}
void FileHandle::Seek(int64_t offset, uint32_t method) {
  if (!SeekRaw(offset, method)) {
    fprintf(stderr, "fatal seek to %lld\n", (long long)offset);
    abort();
  }
}
int64_t FileHandle::Length() { return int64_t(inputSize); }

// ---- what the reader reports ----

const wchar_t *GetMsg(uint32_t) { return L"%s"; }
void ReportMessage(const wchar_t *, const wchar_t *, ...) {}
void ReportDataProgress(uint64_t, uint64_t, uint64_t, uint64_t) {}
void PumpOneMessage() {}
bool InstallerState::userCancelled = false;

// ---- Windows calls of the core text files ----

int MultiByteToWideChar(UINT, DWORD, LPCSTR src, int n, LPWSTR dst, int size) {
  const uint8_t *s = reinterpret_cast<const uint8_t *>(src);
  if (n < 0) n = int(strlen(src)) + 1;
  int out = 0;
  for (int i = 0; i < n; i++) {
    wchar_t c = s[i];
    if (IsLead(s[i]) && i + 1 < n && s[i + 1] != 0) {
      c = wchar_t(0x4E00 + ((s[i] << 8 | s[i + 1]) & 0x7FFF) % 0x5000);
      i++;
    }
    if (size != 0) {
      if (out >= size) return 0;
      dst[out] = c;
    }
    out++;
  }
  return out;
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR src, int n, LPSTR dst, int size, LPCSTR,
                        BOOL *usedDefault) {
  if (n < 0) {
    n = 0;
    while (src[n] != 0) n++;
    n++;
  }
  int out = 0;
  if (usedDefault != nullptr) *usedDefault = FALSE;
  for (int i = 0; i < n; i++) {
    uint16_t c = uint16_t(src[i]);
    uint8_t bytes[2];
    int len = 1;
    if (c < 0x80) {
      bytes[0] = uint8_t(c);
    } else if (c >= 0x4E00 && c < 0x9E00) {
      bytes[0] = uint8_t(0x81 + (c - 0x4E00) / 0x100 % 0x7E);
      bytes[1] = uint8_t(0x40 + (c & 0x7F));
      len = 2;
    } else if (c == 0xFF0F) {
      bytes[0] = '/';  // best fit of the fullwidth solidus
    } else {
      bytes[0] = '?';
      if (usedDefault != nullptr) *usedDefault = TRUE;
    }
    if (size != 0) {
      if (out + len > size) return 0;
      memcpy(dst + out, bytes, size_t(len));
    }
    out += len;
  }
  return out;
}

BOOL CharToOemA(LPCSTR src, LPSTR dst) {
  memmove(dst, src, strlen(src) + 1);
  return TRUE;
}
BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD n) {
  memmove(dst, src, n);
  return TRUE;
}
BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD n) { return CharToOemBuffA(src, dst, n); }
LPSTR CharUpperA(LPSTR s) { return s; }
LPWSTR CharUpperW(LPWSTR s) { return s; }
int CompareStringA(LCID, DWORD, LPCSTR a, int na, LPCSTR b, int nb) {
  if (na < 0) na = int(strlen(a));
  if (nb < 0) nb = int(strlen(b));
  int c = memcmp(a, b, size_t(na < nb ? na : nb));
  return c != 0 ? (c < 0 ? 1 : 3) : na == nb ? 2 : na < nb ? 1 : 3;
}
int CompareStringW(LCID, DWORD, LPCWSTR a, int na, LPCWSTR b, int nb) {
  if (na < 0) for (na = 0; a[na]; na++) {}
  if (nb < 0) for (nb = 0; b[nb]; nb++) {}
  for (int i = 0; i < na && i < nb; i++)
    if (a[i] != b[i]) return a[i] < b[i] ? 1 : 3;
  return na == nb ? 2 : na < nb ? 1 : 3;
}
BOOL GetCPInfo(UINT, CPINFO *info) {
  memset(info, 0, sizeof *info);
  info->MaxCharSize = 2;
  info->DefaultChar[0] = '?';
  info->LeadByte[0] = 0x81;
  info->LeadByte[1] = 0xFE;
  return TRUE;
}
BOOL IsDBCSLeadByte(BYTE b) { return IsLead(b); }
UINT GetACP() { return 936; }
UINT GetOEMCP() { return 936; }
// Times are checked for range by the date-time code itself; the conversions
// here only need to be deterministic.
BOOL SystemTimeToFileTime(const SYSTEMTIME *st, FILETIME *ft) {
  if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601)
    return FALSE;
  uint64_t v = ((((uint64_t(st->wYear) * 12 + st->wMonth) * 31 + st->wDay) * 24 + st->wHour) * 60 +
                st->wMinute) * 60 + st->wSecond;
  v *= 10000000;
  ft->dwLowDateTime = DWORD(v);
  ft->dwHighDateTime = DWORD(v >> 32);
  return TRUE;
}
BOOL FileTimeToSystemTime(const FILETIME *, SYSTEMTIME *st) {
  memset(st, 0, sizeof *st);
  st->wYear = 2000;
  st->wMonth = 1;
  st->wDay = 1;
  return TRUE;
}
BOOL LocalFileTimeToFileTime(const FILETIME *l, FILETIME *u) {
  *u = *l;
  return TRUE;
}
BOOL FileTimeToLocalFileTime(const FILETIME *u, FILETIME *l) {
  *l = *u;
  return TRUE;
}
void GetSystemTime(SYSTEMTIME *st) { FileTimeToSystemTime(nullptr, st); }
void GetLocalTime(SYSTEMTIME *st) { FileTimeToSystemTime(nullptr, st); }
DWORD GetTickCount() { return 0; }

// ---- the walk ----

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  input = data;
  inputSize = size;
  {
    // The packed name form on its own, with buffers of exactly the sizes the
    // reader gives it, so that a step past one of them is seen: in the
    // reader they are fields of one record, where the sanitizer cannot tell.
    uint8_t *field = new uint8_t[4096]();
    memcpy(field, data, size < 4095 ? size : 4095);
    size_t narrow = strlen(reinterpret_cast<char *>(field));
    size_t packedLength = size > narrow + 1 ? size - narrow - 1 : 0;
    if (packedLength > 4095 - narrow) packedLength = 4095 - narrow;
    uint8_t *packed = new uint8_t[packedLength + 1];
    memcpy(packed, field + narrow + 1, packedLength);
    wchar_t *out = new wchar_t[1024];
    PackedNameDecoder decoder;
    decoder.Decode(field, packed, uint32_t(packedLength), out, 1024);
    size_t w = 0;
    while (w < 1024 && out[w] != 0) w++;
    if (w >= 1024) abort();
    // The UTF-8 form, and the narrow name made from it, the same way.
    Utf8ToWide(reinterpret_cast<char *>(field), out, 1024);
    char *narrowName = new char[1024];
    WideToNarrow(out, narrowName, 1024);
    if (strnlen(narrowName, 1024) >= 1024) abort();
    delete[] narrowName;
    delete[] out;
    delete[] packed;
    delete[] field;
  }
  {
    // The start dialog's comment load: its own reader, not tolerating a
    // damaged main header, then the comment as both texts.
    ArchiveReader comment(nullptr);
    comment.OpenOrReport("in.zol", L"in.zol");
    if (comment.LocateAndVerify(false)) {
      GrowableArray<uint8_t> narrow;
      GrowableArray<wchar_t> wide;
      int64_t before = comment.Tell();
      if (comment.ReadComment(&narrow, &wide)) {
        if (wcslen(wide.data) != wide.size) abort();
      }
      if (comment.Tell() != before) abort();
    }
  }
  ArchiveReader reader(nullptr);
  reader.OpenOrReport("in.zol", L"in.zol");
  if (!reader.LocateAndVerify(true)) return 0;
  // The extractor's walk: every header until one cannot be used, with the
  // checks the extraction makes on each file entry.
  for (int blocks = 0;; blocks++) {
    int64_t before = reader.Tell();
    uint32_t got = reader.ReadBlockHeader();
    if (got == 0) break;
    if (reader.nextBlockStart <= reader.blockStart) abort();
    if (reader.blockStart != before) abort();
    if (reader.lastBlockType == 0x74) {
      BlockHeaderRecord &h = reader.fileHeader;
      if (strlen(h.name) >= sizeof h.name) abort();
      size_t w = 0;
      while (w < 1024 && h.wideName[w] != 0) w++;
      if (w >= 1024) abort();
      if ((h.flags & 0x0200) != 0 && h.wideName[0] == 0) abort();
      reader.IsDirectoryEntry();
      reader.IsVolumeLabelEntry();
      reader.MapForeignAttributes();
      reader.Seek(reader.nextBlockStart - h.packedSize, FILE_BEGIN);
    }
    reader.SeekToNextBlock();
  }
  return 0;
}
