// Harness of the installer's end-to-end tests: installers made by the test
// writer in a sandbox folder, started as separate processes, watched and
// driven through their windows.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "extract/driver_harness.h"

extern const wchar_t kStartCaption[];  // caption of the start dialog

zoltest::Bytes ReadBytes(const std::wstring &path);
std::string ReadText(const std::wstring &path);  // "" when absent
bool CopyBinFile(const wchar_t *name, const std::wstring &to);
std::wstring NoSlash(const std::wstring &folder);
bool Exists(const std::wstring &path);

// A stored file whose data fails its check: the extraction's error line.
zoltest::EntrySpec CorruptFile(const std::string &name);

// An installer at box.root + name: the module, then an archive with the
// comment (none when empty) and the entries.
std::wstring MakeInstaller(Sandbox &box, const std::wstring &name, const std::string &comment,
                           const std::vector<zoltest::EntrySpec> &entries);

// An environment variable of this process (and so of the installers it
// starts, and of their programs) for the life of the object; put back as it
// was, or removed when it was not set.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t *name, const std::wstring &value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable &) = delete;
  ScopedVariable &operator=(const ScopedVariable &) = delete;

 private:
  std::wstring name_, saved_;
  bool present_ = false;
};

// TEMP and TMP for the life of the object, so that an installer started
// meanwhile makes its temporary folder in folder.
class TempFolderOverride {
 public:
  explicit TempFolderOverride(const std::wstring &folder) : temp_(L"TEMP", folder), tmp_(L"TMP", folder) {}

 private:
  ScopedVariable temp_, tmp_;
};

// One started installer: "exe" arguments, in the installer's folder.
class InstallerProcess {
 public:
  InstallerProcess(const std::wstring &exe, const std::wstring &arguments);
  ~InstallerProcess();
  bool started() const { return process_.hProcess != nullptr; }
  DWORD id() const { return process_.dwProcessId; }
  // Its visible start dialog, waited for; null on timeout.
  HWND WaitForStartDialog(DWORD timeoutMs = 60000);
  // Waits for the end, noting whether the start dialog was ever visible;
  // ends the process (a failure) on timeout. The exit code.
  int Finish(DWORD timeoutMs = 120000);
  // Processor time it has used so far, in ms; -1 when it cannot be had
  // (under Wine, when the host's figures for it are not found).
  int64_t CpuMs() const;
  bool dialogShown = false;

 private:
  PROCESS_INFORMATION process_ = {};
  std::wstring program_;
  std::wstring commandLine_;
};

struct RunResult {
  int exitCode = -1;
  bool dialogShown = false;  // the start dialog was visible at some point
};
// Starts the installer and waits for its end without touching it.
RunResult RunInstaller(const std::wstring &exe, const std::wstring &arguments,
                       DWORD timeoutMs = 120000);
