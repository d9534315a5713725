// Shared helpers of the archive tests: archives from the test writer written
// to temporary files, a reader opened on them, and the reset of the recorded
// user interface and exit code before each case.
#pragma once

#include <windows.h>

#include <string>

#include "archive/archive_reader.h"
#include "errors/error_reporter.h"
#include "installer/installer_state.h"
#include "support/recording_callbacks.h"
#include "writer/archive_writer.h"

namespace archivetest {

// A file in the temporary folder holding the given bytes; removed at the end.
class TempArchive {
 public:
  explicit TempArchive(const zoltest::Bytes &bytes) {
    static int serial = 0;
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    path = std::string(dir) + "zolarc_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(serial++) + ".exe";
    zoltest::WriteWholeFile(path, bytes);
  }
  ~TempArchive() { DeleteFileA(path.c_str()); }
  std::string path;
};

// Fresh recorded UI, exit code 0, no cancel.
inline void ResetWorld() {
  recordedUi.Clear();
  ErrorReporter::Reset();
  InstallerState::userCancelled = false;
}

// A reader opened (without locating) on a temporary copy of the bytes.
struct OpenReader {
  explicit OpenReader(const zoltest::Bytes &bytes) : file(bytes), reader(nullptr) {
    opened = reader.Open(file.path.c_str(), nullptr, false, false);
  }
  TempArchive file;
  ArchiveReader reader;
  bool opened;
};

inline std::wstring Widen(const std::string &s) { return std::wstring(s.begin(), s.end()); }

}  // namespace archivetest
