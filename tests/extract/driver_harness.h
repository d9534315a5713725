// End-to-end harness: a private folder per test, archives written with the
// test writer, and extract-driver.exe run on them as a separate process.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "writer/archive_writer.h"

struct DriverResult {
  int exitCode = -1;
  std::vector<std::string> lines;  // stdout, UTF-8, one entry per line
};

// %TEMP%\zolx-<name>-<pid>\ with an empty dest\ inside; removed again at the end.
class Sandbox {
 public:
  explicit Sandbox(const std::string &name);
  ~Sandbox();

  // Writes bytes under the sandbox root (not the destination); returns the path.
  std::wstring Put(const std::wstring &fileName, const zoltest::Bytes &bytes);
  // Writes a file inside the destination (a file that exists before the run).
  void PutInDest(const std::wstring &relative, const std::string &content);
  DriverResult Run(const std::wstring &archive, const std::vector<std::wstring> &options = {});

  bool ReadDest(const std::wstring &relative, std::string *content) const;
  std::string DestText(const std::wstring &relative) const;  // "<missing>" when absent
  // Relative paths of everything under the folder, folders with a final '\'.
  std::set<std::wstring> Tree(const std::wstring &folder) const;
  std::set<std::wstring> DestTree() const { return Tree(dest); }

  std::wstring root;  // with a final '\'
  std::wstring dest;  // root + L"dest\\"
};

std::wstring DriverPath();
std::wstring BinFile(const wchar_t *name);  // a file beside the test program
std::wstring Wide(const std::string &utf8);
std::string Utf8(const std::wstring &wide);
zoltest::Bytes ToBytes(const std::string &s);
