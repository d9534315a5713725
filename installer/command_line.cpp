// Command line, DLL search path, and the hand-over block (command_line.h).
#include "installer/command_line.h"

#include "installer/installer_state.h"

wchar_t handOverKey[64];

namespace {

constexpr uint32_t kMaxArgument = 1023;

wchar_t UpperChar(wchar_t c) {
  return wchar_t(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR(c)))));
}

void CopyBounded(wchar_t *dst, const wchar_t *src, size_t size) {
  size_t i = 0;
  for (; i + 1 < size && src[i] != 0; i++) dst[i] = src[i];
  dst[i] = 0;
}

// One argument from *p into arg (at most kMaxArgument characters); *p moves
// past what was read. Quoting starts off for every argument.
void CollectArgument(const wchar_t **p, wchar_t *arg) {
  const wchar_t *s = *p;
  size_t length = 0;
  bool quoting = false;
  while (*s != 0 && length < kMaxArgument) {
    wchar_t c = *s;
    if (!quoting && (c == L' ' || c == L'\t')) break;
    if (c == L'"') {
      if (s[1] == L'"' && !(!quoting && s[2] == L'"')) {
        arg[length++] = L'"';
        s += 2;
      } else {
        quoting = !quoting;
        s++;
      }
      continue;
    }
    arg[length++] = c;
    s++;
  }
  arg[length] = 0;
  *p = s;
}

void ApplySwitch(const wchar_t *arg) {
  if (arg[0] != L'-' && arg[0] != L'/') return;
  const wchar_t *rest = arg + 2;
  switch (UpperChar(arg[1])) {
    case L'D':
      CopyBounded(InstallerState::cmdDestination, rest, 1024);
      break;
    case L'P':
      CopyBounded(InstallerState::cmdPassword, rest, 128);
      break;
    case L'S': {
      wchar_t next = UpperChar(arg[2]);
      if (arg[2] == 0 || next == L'1') {
        InstallerState::silentMode = 1;
        InstallerState::silentFromCommandLine = true;
      } else if (next == L'2') {
        InstallerState::silentMode = 2;
        InstallerState::silentFromCommandLine = true;
      } else if (next == L'P') {
        CopyBounded(InstallerState::cmdSetupArgs, arg + 3, 1024);
      }
      break;
    }
    case L'E': {
      wchar_t next = UpperChar(arg[2]);
      if (next == L'L' && arg[3] == 0) InstallerState::isElevatedCopy = true;
      // The name of the hand-over block is never predictable, so the parent
      // passes its random key along.
      if (next == L'K') CopyBounded(handOverKey, arg + 3, 64);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void ParseCommandLine(const wchar_t *commandLine) {
  const wchar_t *p = commandLine;
  wchar_t arg[kMaxArgument + 1];
  bool first = true;
  for (;;) {
    while (*p == L' ' || *p == L'\t') p++;
    if (*p == 0) break;
    CollectArgument(&p, arg);
    if (first) {
      first = false;  // the program path
      continue;
    }
    ApplySwitch(arg);
  }
}

void RestrictDllSearchPath(bool enable) {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return;
  typedef BOOL(WINAPI * SetDllDirectoryFn)(LPCWSTR);
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  SetDllDirectoryFn setDllDirectory =
      reinterpret_cast<SetDllDirectoryFn>(reinterpret_cast<void *>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (setDllDirectory != nullptr) setDllDirectory(enable ? L"" : nullptr);
  if (!enable) return;
  // The program folder (a downloads folder, say) is searched even with the
  // current folder gone; only the system folder is safe for an administrator.
  SetDefaultDllDirectoriesFn setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void *>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr) setDefault(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
}

namespace {

const wchar_t kBlockBaseName[] = L"tavloksfxmappingfile.tmp";

// Random bytes from the system's generator; false when it cannot give them.
bool RandomBytes(void *out, ULONG size) {
  HMODULE advapi = GetModuleHandleW(L"advapi32");
  if (advapi == nullptr) return false;
  typedef BOOLEAN(WINAPI * RtlGenRandomFn)(PVOID, ULONG);
  RtlGenRandomFn gen = reinterpret_cast<RtlGenRandomFn>(
      reinterpret_cast<void *>(GetProcAddress(advapi, "SystemFunction036")));
  return gen != nullptr && gen(out, size);
}

// "tavloksfxmappingfile.tmp-<key>"; false for an empty or odd key.
bool BlockName(const wchar_t *key, wchar_t *name, size_t size) {
  size_t keyLength = 0;
  for (; key[keyLength] != 0; keyLength++) {
    wchar_t c = key[keyLength];
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  if (keyLength < 16) return false;
  size_t baseLength = sizeof(kBlockBaseName) / sizeof(wchar_t) - 1;
  if (baseLength + 1 + keyLength + 1 > size) return false;
  CopyBounded(name, kBlockBaseName, size);
  name[baseLength] = L'-';
  CopyBounded(name + baseLength + 1, key, size - baseLength - 1);
  return true;
}

}  // namespace

bool CreateHandOverBlock(const wchar_t *text, HANDLE *mapping, wchar_t *key) {
  *mapping = nullptr;
  key[0] = 0;
  uint8_t random[16];
  if (!RandomBytes(random, sizeof(random))) return false;
  static const wchar_t hex[] = L"0123456789abcdef";
  for (int i = 0; i < 16; i++) {
    key[2 * i] = hex[random[i] >> 4];
    key[2 * i + 1] = hex[random[i] & 15];
  }
  key[32] = 0;
  wchar_t name[128];
  if (!BlockName(key, name, 128)) return false;
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                    kHandOverBlockSize, name);
  if (block == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Someone else made it: its contents and its security are not ours.
    CloseHandle(block);
    key[0] = 0;
    return false;
  }
  wchar_t *view = static_cast<wchar_t *>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
  if (view == nullptr) {
    CloseHandle(block);
    key[0] = 0;
    return false;
  }
  if (text != nullptr) CopyBounded(view, text, kHandOverMaxText + 1);
  UnmapViewOfFile(view);
  *mapping = block;
  return true;
}

bool ReadHandOverBlock(const wchar_t *key, wchar_t *out, uint32_t capacity) {
  wchar_t name[128];
  if (capacity == 0 || key == nullptr || !BlockName(key, name, 128)) return false;
  HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  if (block == nullptr) return false;
  bool ok = false;
  const wchar_t *view =
      static_cast<const wchar_t *>(MapViewOfFile(block, FILE_MAP_READ, 0, 0, kHandOverBlockSize));
  if (view != nullptr) {
    // Never past the block, and only a text that ends inside it.
    uint32_t limit = kHandOverBlockSize / sizeof(wchar_t);
    uint32_t length = 0;
    while (length < limit && view[length] != 0) length++;
    if (length < limit && length < capacity) {
      for (uint32_t i = 0; i <= length; i++) out[i] = view[i];
      ok = true;
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(block);
  return ok;
}

bool AppendBounded(wchar_t *out, size_t capacity, size_t *used, const wchar_t *src,
                   bool doubleQuotes) {
  for (; *src != 0; src++) {
    size_t need = (*src == L'"' && doubleQuotes) ? 2 : 1;
    if (*used + need + 1 > capacity) return false;
    out[(*used)++] = *src;
    if (need == 2) out[(*used)++] = L'"';
  }
  out[*used] = 0;
  return true;
}

namespace {

bool AppendQuotedSwitch(wchar_t *out, size_t capacity, size_t *used, const wchar_t *name,
                        const wchar_t *value) {
  // The switch and its value must fit in one argument of the copy with room
  // for the closing quote to be read as one: at 1,023 characters the copy's
  // parser ends the argument before it.
  if (wcslen(name) + wcslen(value) >= kMaxArgument) return false;
  return AppendBounded(out, capacity, used, L" \"", false) && AppendBounded(out, capacity, used, name, false) &&
         AppendBounded(out, capacity, used, value, true) && AppendBounded(out, capacity, used, L"\"", false);
}

}  // namespace

bool BuildElevatedParameters(const wchar_t *destination, const wchar_t *password,
                             const wchar_t *setupArgs, const wchar_t *key, wchar_t *out,
                             size_t capacity) {
  size_t used = 0;
  if (capacity == 0) return false;
  out[0] = 0;
  bool ok = AppendBounded(out, capacity, &used, L"-el -s2", false) &&
            AppendQuotedSwitch(out, capacity, &used, L"-d", destination) &&
            AppendQuotedSwitch(out, capacity, &used, L"-p", password) &&
            AppendQuotedSwitch(out, capacity, &used, L"-sp", setupArgs);
  if (ok && key != nullptr && key[0] != 0)
    ok = AppendBounded(out, capacity, &used, L" -ek", false) && AppendBounded(out, capacity, &used, key, false);
  if (!ok) out[0] = 0;
  return ok;
}
