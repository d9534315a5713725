// LanguageTable: finding and loading the translation block, looking up and
// copying translations, and relabelling, rescaling and mirroring dialogs.
//
// The block's marker, like the archive marker, never appears in this module
// as one string of bytes (ANSI or UTF-16): otherwise the module would find
// its own image as a translation block. Both markers are kept masked and
// compared through a mask read at run time; the build scans the linked module
// to make sure.
#include "errors/language_table.h"

#include <string.h>
#include <wchar.h>

#include "core/codepage.h"
#include "core/crc32.h"
#include "core/text.h"
#include "fileio/file_handle.h"
#include "installer/installer_state.h"

LanguageTable languageTable;

namespace {

constexpr uint8_t kMarkerMask = 0x5C;
// Two '*' and then the first 11 characters of "*messages***".
constexpr uint32_t kBlockMarkerSize = 13;
constexpr uint8_t kMaskedBlockMarker[kBlockMarkerSize] = {
    '*' ^ kMarkerMask, '*' ^ kMarkerMask, '*' ^ kMarkerMask, 'm' ^ kMarkerMask,
    'e' ^ kMarkerMask, 's' ^ kMarkerMask, 's' ^ kMarkerMask, 'a' ^ kMarkerMask,
    'g' ^ kMarkerMask, 'e' ^ kMarkerMask, 's' ^ kMarkerMask, '*' ^ kMarkerMask,
    '*' ^ kMarkerMask};
// The search ends at the archive: its marker's first six bytes.
constexpr uint32_t kArchiveStartSize = 6;
constexpr uint8_t kMaskedArchiveStart[kArchiveStartSize] = {
    'Z' ^ kMarkerMask, 'o' ^ kMarkerMask, 'l' ^ kMarkerMask, '!' ^ kMarkerMask,
    0x1A ^ kMarkerMask, 0x07 ^ kMarkerMask};
volatile uint8_t markerMask = kMarkerMask;

constexpr uint32_t kUtf16MarkerSize = 2 * kBlockMarkerSize;
constexpr uint32_t kConversionSize = 4096;  // bytes of context or source text for a key
constexpr wchar_t kLineSeparator = 0x000C;
constexpr wchar_t kQuote = L'"';

// Bytes equal to the masked pattern; with stride 2 each byte must be followed
// by a zero byte (UTF-16LE).
bool Matches(const uint8_t *bytes, const uint8_t *masked, uint32_t count, uint32_t stride,
             uint8_t mask) {
  for (uint32_t j = 0; j < count; j++) {
    if (uint8_t(bytes[j * stride] ^ mask) != masked[j]) return false;
    if (stride == 2 && bytes[j * 2 + 1] != 0) return false;
  }
  return true;
}

enum class BlockForm { kNone, kAnsi, kUtf16 };

// Successive windows overlap by 16 bytes, so the UTF-16 marker (26 bytes,
// tested up to 32 bytes before a window's end) would be missed when it begins
// 17 to 31 bytes before the end of a full window. Those 15 bytes are carried
// in front of the next window and tested there first, so a marker is found
// at every offset inside the searched range.
constexpr uint32_t kCarried = 15;
constexpr uint32_t kCarryRoom = 32;

BlockForm FindBlock(FileHandle &file, int64_t *blockPosition) {
  static uint8_t buffer[kCarryRoom + LanguageTable::kSearchWindowSize];
  uint8_t *window = buffer + kCarryRoom;
  const uint8_t mask = markerMask;
  bool carried = false;
  for (uint32_t k = 0; k < LanguageTable::kSearchWindows; k++) {
    int64_t position = file.Tell();
    int32_t n = file.Read(window, LanguageTable::kSearchWindowSize);
    if (n < 0) n = 0;
    if (carried) {
      for (uint32_t j = kCarryRoom - kCarried; j < kCarryRoom; j++) {
        if (j + kUtf16MarkerSize > kCarryRoom + uint32_t(n)) break;
        if (Matches(buffer + j, kMaskedBlockMarker, kBlockMarkerSize, 2, mask)) {
          *blockPosition = position - int64_t(kCarryRoom - j);
          return BlockForm::kUtf16;
        }
      }
    }
    for (int32_t i = 0; i <= n - int32_t(LanguageTable::kWindowOverlap); i++) {
      const uint8_t *p = window + i;
      if (Matches(p, kMaskedBlockMarker, kBlockMarkerSize, 1, mask)) {
        *blockPosition = position + i;
        return BlockForm::kAnsi;
      }
      if (i <= n - 32 && Matches(p, kMaskedBlockMarker, kBlockMarkerSize, 2, mask)) {
        *blockPosition = position + i;
        return BlockForm::kUtf16;
      }
      if (Matches(p, kMaskedArchiveStart, kArchiveStartSize, 1, mask)) return BlockForm::kNone;
    }
    // A short window is the end of the file, and every offset in it has been
    // tested: the following windows would only read its last 16 bytes again
    // (and in a file shorter than 16 bytes would seek before its start).
    if (n < int32_t(LanguageTable::kSearchWindowSize)) return BlockForm::kNone;
    memcpy(buffer + kCarryRoom - kCarried, window + n - LanguageTable::kWindowOverlap - kCarried,
           kCarried);
    carried = true;
    file.Seek(position + n - LanguageTable::kWindowOverlap, FILE_BEGIN);
  }
  return BlockForm::kNone;
}

// Escapes become their characters and every line end a U+000C separator, in
// place. Returns the new length.
uint32_t Unescape(wchar_t *t, uint32_t length) {
  uint32_t r = 0, w = 0;
  while (r < length && t[r] != 0) {
    wchar_t c = t[r++];
    if (c == L'\\') {
      // t[r] is at most the terminator, which lies at or after index length.
      wchar_t escaped = 0;
      switch (t[r]) {
        case L'"': escaped = L'"'; break;
        case L'\\': escaped = L'\\'; break;
        case L'n': escaped = L'\n'; break;
        case L'r': escaped = L'\r'; break;
        case L't': escaped = L'\t'; break;
        default: break;
      }
      if (escaped != 0) {
        t[w++] = escaped;
        r++;
      } else {
        t[w++] = L'\\';
      }
    } else if (c == L'\r' || c == L'\n') {
      t[w++] = kLineSeparator;
    } else {
      t[w++] = c;
    }
  }
  t[w] = 0;
  return w;
}

// "%08x" of the CRC-32 over the kind byte, the context and the source, both
// in the ANSI code page (the source cut to 4,095 bytes).
void MakeKey(char kind, const wchar_t *context, const wchar_t *source, wchar_t *key) {
  static char narrow[kConversionSize];
  uint32_t crc = Crc32Update(0xFFFFFFFFu, &kind, 1);
  if (context != nullptr) {
    WideToNarrow(context, narrow, kConversionSize);
    crc = Crc32Update(crc, narrow, uint32_t(strlen(narrow)));
  }
  WideToNarrow(source, narrow, kConversionSize);
  crc = ~Crc32Update(crc, narrow, uint32_t(strlen(narrow)));
  static const wchar_t digits[] = L"0123456789abcdef";
  for (uint32_t i = 0; i < LanguageTable::kKeyLength; i++)
    key[i] = digits[(crc >> (28 - 4 * i)) & 15];
  key[LanguageTable::kKeyLength] = 0;
}

// value * percent / 100 in 32-bit signed terms, without overflowing on the way.
int32_t Scale(int32_t value, int32_t percent) {
  return int32_t(int64_t(value) * percent / 100);
}

// An empty text is left alone: in a dialog's context its key is the dialog's
// scale entry, which is no label.
void TranslateWindowText(const LanguageTable &table, HWND window, const wchar_t *dialogName) {
  static wchar_t caption[1024];
  caption[0] = 0;
  GetWindowTextW(window, caption, 1024);
  if (caption[0] == 0) return;
  table.Translate(caption, caption, 1024, '$', dialogName);
  SetWindowTextW(window, caption);
}

}  // namespace

LanguageTable::LanguageTable() : text(nullptr), length(0), rightToLeft(false) {}

LanguageTable::~LanguageTable() { Release(); }

void LanguageTable::Release() {
  if (text != nullptr) HeapFree(GetProcessHeap(), 0, text);
  text = nullptr;
  length = 0;
}

void LanguageTable::Init(const wchar_t *modulePath) {
  LoadFromFile(modulePath);
  DetectRtl();
}

void LanguageTable::LoadFromFile(const wchar_t *path) {
  Release();
  FileHandle file;
  if (!file.Open(nullptr, path, true, false)) return;
  int64_t position = 0;
  BlockForm form = FindBlock(file, &position);
  if (form == BlockForm::kNone) return;

  file.Seek(position, FILE_BEGIN);
  HANDLE heap = GetProcessHeap();
  uint8_t *raw = static_cast<uint8_t *>(HeapAlloc(heap, 0, kMaxBlockBytes + 2));
  if (raw == nullptr) return;
  int32_t n = file.Read(raw, kMaxBlockBytes);
  if (n < 0) n = 0;
  wchar_t *wide;
  uint32_t count;
  if (form == BlockForm::kUtf16) {
    wide = reinterpret_cast<wchar_t *>(raw);
    count = uint32_t(n) / 2;
  } else {
    count = uint32_t(n);
    wide = static_cast<wchar_t *>(HeapAlloc(heap, 0, 2 * size_t(n) + 2));
    if (wide == nullptr) {
      HeapFree(heap, 0, raw);
      return;
    }
    raw[n] = 0;
    NarrowToWide(reinterpret_cast<const char *>(raw), wide, size_t(n) + 1);
    HeapFree(heap, 0, raw);
  }
  wide[count < kMaxTextLength ? count : kMaxTextLength] = 0;
  length = Unescape(wide, count);
  text = wide;
  file.Close();
}

const wchar_t *LanguageTable::FindEntry(const wchar_t *key) const {
  if (text == nullptr) return nullptr;
  const wchar_t *line = text;
  while (*line != 0) {
    // A NUL in the line stops the comparison before anything past it is read.
    if (wcsncmp(line, key, kKeyLength) == 0 && line[kKeyLength] == L'=' &&
        line[kKeyLength + 1] == kQuote)
      return line;
    while (*line != 0 && *line != kLineSeparator) line++;
    while (*line == kLineSeparator) line++;
  }
  return nullptr;
}

void LanguageTable::Translate(const wchar_t *source, wchar_t *output, uint32_t outputSize,
                              char kind, const wchar_t *context) const {
  if (outputSize == 0) return;
  const wchar_t *entry = nullptr;
  if (text != nullptr) {
    wchar_t key[kKeyLength + 1];
    MakeKey(kind, context, source, key);
    entry = FindEntry(key);
  }
  if (entry == nullptr) {
    if (source != output) CopyBounded(output, source, outputSize);
    return;
  }
  const wchar_t *translation = entry + kKeyLength + 2;
  const wchar_t *end = translation;
  while (*end != 0 && *end != kLineSeparator) end++;
  uint32_t count = *end == kLineSeparator ? uint32_t(end - translation) : kLastLineLength;
  if (count > outputSize - 1) count = outputSize - 1;
  uint32_t i = 0;
  for (; i < count && translation[i] != 0; i++) output[i] = translation[i];
  output[i] = 0;
  // The text ends at the line's last quote mark; anything after it is a remark.
  wchar_t *lastQuote = wcsrchr(output, kQuote);
  if (lastQuote != nullptr) *lastQuote = 0;
}

bool LanguageTable::GetDialogScale(const wchar_t *dialogName, int32_t *x, int32_t *y) const {
  wchar_t scale[512];
  Translate(L"", scale, 512, '$', dialogName);
  const wchar_t *star = wcschr(scale, L'*');
  if (star != nullptr) {
    *x = ParseDecimal(scale);
    *y = ParseDecimal(star + 1);
  } else {
    *x = *y = 100;
  }
  return !(*x == 100 && *y == 100);
}

void LanguageTable::DetectRtl() {
  HMODULE module = InstallerState::instance != nullptr ? InstallerState::instance
                                                       : GetModuleHandleW(nullptr);
  if (FindResourceW(module, L"RTL", RT_DIALOG) != nullptr) {
    rightToLeft = true;
    return;
  }
  wchar_t layout[1024];
  Translate(L"LTR", layout, 1024, '$', L"LTR");
  rightToLeft = wcscmp(layout, L"RTL") == 0;
}

void LanguageTable::ApplyRtlStyle(HWND window) const {
  if (!rightToLeft) return;
  SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
}

void LanguageTable::LocalizeDialog(HWND dialog, const wchar_t *resourceName,
                                   bool wholeDialog) const {
  if (!wholeDialog) {
    TranslateWindowText(*this, dialog, resourceName);
    return;
  }
  int32_t x = 100, y = 100;
  bool scaled = GetDialogScale(resourceName, &x, &y);
  RECT win, client;
  GetWindowRect(dialog, &win);
  GetClientRect(dialog, &client);
  int32_t frameW = win.right - client.right - win.left + 1;
  int32_t frameH = win.bottom - client.bottom - win.top + 1;
  if (scaled) {
    SetWindowPos(dialog, nullptr, 0, 0, Scale(client.right, x) + frameW,
                 Scale(client.bottom, y) + frameH,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  }
  TranslateWindowText(*this, dialog, resourceName);
  int32_t top = frameH - GetSystemMetrics(SM_CYDLGFRAME);
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (uint32_t i = 0; child != nullptr && i < kMaxDialogChildren; i++) {
    TranslateWindowText(*this, child, resourceName);
    if (scaled) {
      RECT r;
      GetWindowRect(child, &r);
      SetWindowPos(child, nullptr, Scale(r.left - frameW / 2 - win.left, x),
                   Scale(r.top - win.top - top, y), Scale(r.right - r.left + 1, x),
                   Scale(r.bottom - r.top + 1, y), SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}
