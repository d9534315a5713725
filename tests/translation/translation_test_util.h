// Helpers of the translation tests: files with translation blocks in a
// scratch folder, and translations read back as std::wstring.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "errors/language_table.h"
#include "langblock/translation_block.h"

namespace translation_test {

using zoltest::Bytes;

// Bytes that never form either marker: a repeating run of lowercase letters.
inline Bytes Filler(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t('a' + i % 23);
  return b;
}

// Writes the bytes to a file in the current (scratch) folder.
inline std::wstring WriteTestFile(const Bytes &bytes, const wchar_t *name = L"module.bin") {
  HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  CloseHandle(h);
  wchar_t full[MAX_PATH];
  GetFullPathNameW(name, MAX_PATH, full, nullptr);
  return full;
}

inline void Load(LanguageTable &table, const Bytes &file) {
  table.LoadFromFile(WriteTestFile(file).c_str());
}

inline std::wstring Translated(const LanguageTable &table, const wchar_t *source,
                               char kind = 's', const wchar_t *context = nullptr,
                               uint32_t size = 512) {
  std::vector<wchar_t> out(size + 1, L'#');
  table.Translate(source, out.data(), size, kind, context);
  return out.data();
}

// A block holding the given lines, as the only content before some filler.
inline Bytes FileWithBlock(const std::vector<std::string> &lines, bool utf16 = false) {
  Bytes file = zoltest::TranslationBlock(lines, utf16);
  Bytes tail = Filler(100);
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

}  // namespace translation_test
