// The UI driver's window functions and its PNG writer (see ui_driver.h).
#include "ui_driver.h"

#include <commctrl.h>

#include <stdint.h>
#include <stdio.h>

namespace uidriver {

namespace {

std::wstring Lower(std::wstring s) {
  for (auto &c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

struct FindRequest {
  const std::wstring *classPattern;
  const std::wstring *titlePattern;
  DWORD processId;
  bool messageBox;  // only windows that hold a message box's text item
  HWND found;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
  auto *request = reinterpret_cast<FindRequest *>(param);
  if (!IsWindowVisible(window)) return TRUE;
  if (request->processId != 0) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != request->processId) return TRUE;
  }
  if (!MatchesPattern(*request->classPattern, WindowClass(window), true)) return TRUE;
  if (request->messageBox && GetDlgItem(window, 0xFFFF) == nullptr) return TRUE;
  if (!MatchesPattern(*request->titlePattern, WindowText(window), false)) return TRUE;
  request->found = window;
  return FALSE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  auto *list = reinterpret_cast<std::vector<ControlInfo> *>(param);
  ControlInfo info;
  info.window = window;
  info.id = GetDlgCtrlID(window);
  info.className = WindowClass(window);
  info.text = ControlText(window);
  info.enabled = IsWindowEnabled(window) != FALSE;
  info.visible = IsWindowVisible(window) != FALSE;
  list->push_back(info);
  return TRUE;
}

uint32_t crcTable[256];

void BuildCrcTable() {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
}

uint32_t Crc(const unsigned char *data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < size; i++) crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void PutBigEndian(std::vector<unsigned char> &out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void PutChunk(std::vector<unsigned char> &file, const char *type,
              const std::vector<unsigned char> &data) {
  PutBigEndian(file, static_cast<uint32_t>(data.size()));
  size_t typeAt = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  uint32_t crc = Crc(file.data() + typeAt, 4 + data.size()) ^ 0xFFFFFFFFu;
  PutBigEndian(file, crc);
}

// Lets draw() paint into a width x height 32-bit DIB, then converts the
// pixels into 24-bit RGB rows, top row first.
template <class Draw>
bool CaptureInto(int width, int height, std::vector<unsigned char> &rgb, Draw draw) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (dib != nullptr && bits != nullptr) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = draw(memory, screen);
    GdiFlush();
    SelectObject(memory, old);
    if (ok) {
      rgb.resize(static_cast<size_t>(width) * height * 3);
      const unsigned char *src = static_cast<const unsigned char *>(bits);
      for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; i++) {
        rgb[i * 3] = src[i * 4 + 2];
        rgb[i * 3 + 1] = src[i * 4 + 1];
        rgb[i * 3 + 2] = src[i * 4];
      }
    }
  }
  if (dib != nullptr) DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// The window's rectangle as the screen shows it.
bool CaptureScreenRect(const RECT &rect, std::vector<unsigned char> &rgb) {
  return CaptureInto(rect.right - rect.left, rect.bottom - rect.top, rgb, [&](HDC memory, HDC screen) {
    return BitBlt(memory, 0, 0, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left,
                  rect.top, SRCCOPY) != FALSE;
  });
}

// The window drawn by itself into the bitmap.
bool CapturePrintWindow(HWND window, int width, int height, std::vector<unsigned char> &rgb) {
  return CaptureInto(width, height, rgb,
                     [&](HDC memory, HDC) { return PrintWindow(window, memory, 0) != FALSE; });
}

bool IsUniform(const std::vector<unsigned char> &rgb) {
  for (size_t i = 3; i < rgb.size(); i++)
    if (rgb[i] != rgb[i % 3]) return false;
  return true;
}

}  // namespace

bool MatchesPattern(const std::wstring &pattern, const std::wstring &text, bool ignoreCase) {
  if (pattern.empty() || pattern == L"*") return true;
  std::wstring p = ignoreCase ? Lower(pattern) : pattern;
  std::wstring t = ignoreCase ? Lower(text) : text;
  if (p[0] == L'~') return t.find(p.substr(1)) != std::wstring::npos;
  return p == t;
}

std::wstring WindowClass(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

namespace {

// Sends a message through SendMessageTimeout, so a hung window cannot hang
// the driver; the system marshals buffers for windows of other processes.
// A live window can take seconds to answer: under Wine on a display without
// a window manager, a dialog's thread answers about two seconds after a
// message box of its own has gone (it waits on the display), more under
// emulation with the suite running beside it. So a failed send is tried
// again until kAnswerMs have passed, while the window exists. False when it
// never answered.
bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR *result) {
  constexpr DWORD kAnswerMs = 20000;
  DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kAnswerMs) return false;
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG,
                            kAnswerMs - elapsed, result))
      return true;
    if (!IsWindow(window)) return false;
    Sleep(50);
  }
}

}  // namespace

std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!Ask(window, WM_GETTEXTLENGTH, 0, 0, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!Ask(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), &copied)) return L"";
  text.resize(copied < length ? copied : length);
  return text;
}

HWND WaitForWindow(const std::wstring &classPattern, const std::wstring &titlePattern,
                   DWORD timeoutMs, DWORD processId) {
  DWORD start = GetTickCount();
  for (;;) {
    FindRequest request = {&classPattern, &titlePattern, processId, false, nullptr};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&request));
    if (request.found != nullptr) return request.found;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(50);
  }
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
}

std::vector<ControlInfo> ListControls(HWND dialog) {
  std::vector<ControlInfo> list;
  EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  DWORD_PTR count = 0;
  if (!Ask(combo, CB_GETCOUNT, 0, 0, &count)) return items;
  for (int i = 0; i < static_cast<int>(count) && static_cast<LONG_PTR>(count) > 0; i++) {
    DWORD_PTR length = 0;
    Ask(combo, CB_GETLBTEXTLEN, i, 0, &length);
    if (static_cast<LONG_PTR>(length) < 0) length = 0;
    std::wstring item(length + 1, L'\0');
    DWORD_PTR copied = 0;
    Ask(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&item[0]), &copied);
    item.resize(static_cast<LONG_PTR>(copied) > 0 && copied <= length ? copied : 0);
    items.push_back(item);
  }
  return items;
}

std::wstring ControlText(HWND control) {
  std::wstring text = WindowText(control);
  std::wstring cls = Lower(WindowClass(control));
  if (cls == L"combobox" || cls == L"comboboxex32") {
    for (const auto &item : ComboItems(control)) text += L"|" + item;
  }
  return text;
}

HWND ControlById(HWND dialog, int id) {
  HWND direct = GetDlgItem(dialog, id);
  if (direct != nullptr) return direct;
  for (const auto &c : ListControls(dialog))
    if (c.id == id) return c.window;
  return nullptr;
}

bool SetControlText(HWND dialog, int id, const std::wstring &text) {
  HWND control = ControlById(dialog, id);
  if (control == nullptr) return false;
  DWORD_PTR result = 0;
  return Ask(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &result);
}

bool ClickButton(HWND dialog, int id, DWORD timeoutMs) {
  HWND control = ControlById(dialog, id);
  if (control != nullptr) {
    DWORD start = GetTickCount();
    while (!IsWindowEnabled(control)) {
      if (GetTickCount() - start >= timeoutMs) return false;
      Sleep(50);
    }
  }
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(control)) != FALSE;
}

bool SendCommand(HWND dialog, int id) {
  DWORD_PTR result = 0;
  return Ask(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
             reinterpret_cast<LPARAM>(ControlById(dialog, id)), &result);
}

bool ChooseFolderInBrowser(HWND browser, const std::wstring &firstLetters, DWORD timeoutMs) {
  // The browser selects by path only through a message that points into its
  // own memory, which another program cannot fill when that program is
  // emulated (WriteProcessMemory into a qemu-user run of 32-bit Wine fails
  // with access denied). So the tree is
  // walked as by keyboard: a letter (with the repeat count of 1 in lParam that
  // the tree requires) selects the next shown item whose name begins with it,
  // and the selected folder is opened before the next letter. Each is sent,
  // so it has taken effect when the call returns.
  HWND tree = FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr);
  if (tree == nullptr || firstLetters.empty()) return false;
  // Letters typed close together make one prefix (in Wine's tree, within
  // 450 ms); a generous pause makes the next letter a prefix of its own.
  constexpr DWORD kNewPrefixMs = 1500;
  DWORD_PTR result = 0;
  for (size_t i = 0; i < firstLetters.size(); i++) {
    if (i > 0) {
      DWORD_PTR selected = 0;
      if (!Ask(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, &selected) || selected == 0 ||
          !Ask(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(selected), &result))
        return false;
      Sleep(kNewPrefixMs);
    }
    if (!Ask(tree, WM_CHAR, firstLetters[i], 1, &result)) return false;
  }
  return ClickButton(browser, IDOK, timeoutMs) && WaitForWindowGone(browser, timeoutMs);
}

MessageBoxInfo WaitForMessageBox(DWORD timeoutMs, const std::wstring &captionPattern,
                                 DWORD processId) {
  MessageBoxInfo info;
  DWORD start = GetTickCount();
  for (;;) {
    static const std::wstring dialogClass = L"#32770";
    FindRequest request = {&dialogClass, &captionPattern, processId, true, nullptr};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&request));
    if (request.found != nullptr) {
      info.window = request.found;
      info.caption = WindowText(request.found);
      info.text = WindowText(GetDlgItem(request.found, 0xFFFF));
      return info;
    }
    if (GetTickCount() - start >= timeoutMs) return info;
    Sleep(50);
  }
}

void LetWineDrawCaptions() {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, L"Decorated", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"N"),
                 2 * sizeof(wchar_t));
  RegCloseKey(key);
}

void PostClose(HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }

bool SaveWindowPng(HWND window, const std::wstring &path, int *width, int *height) {
  if (!IsWindow(window)) return false;
  SetForegroundWindow(window);
  BringWindowToTop(window);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(400);  // the X server draws asynchronously
  RECT rect;
  if (!GetWindowRect(window, &rect)) return false;
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return false;
  std::vector<unsigned char> rgb;
  if (!CaptureScreenRect(rect, rgb) || IsUniform(rgb)) {
    if (!CapturePrintWindow(window, w, h, rgb)) return false;
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return WritePng(path, w, h, rgb);
}

bool WritePng(const std::wstring &path, int width, int height,
              const std::vector<unsigned char> &rgb) {
  if (crcTable[1] == 0) BuildCrcTable();
  // Raw image data: each row is filter byte 0 followed by its pixels.
  std::vector<unsigned char> raw;
  size_t rowBytes = static_cast<size_t>(width) * 3;
  raw.reserve((rowBytes + 1) * height);
  for (int y = 0; y < height; y++) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * rowBytes, rgb.begin() + (y + 1) * rowBytes);
  }
  // zlib stream of stored blocks: header, blocks of at most 65,535 bytes, Adler-32.
  std::vector<unsigned char> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    size_t n = raw.size() - pos;
    if (n > 65535) n = 65535;
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<unsigned char>(n));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n));
    z.push_back(static_cast<unsigned char>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (unsigned char byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(z, (b << 16) | a);

  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<unsigned char> header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", z);
  PutChunk(file, "IEND", {});

  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(out, file.data(), static_cast<DWORD>(file.size()), &written, nullptr) &&
            written == file.size();
  CloseHandle(out);
  return ok;
}

std::string Escape(const std::wstring &text) {
  std::wstring escaped;
  for (wchar_t c : text) {
    if (c == L'\n') escaped += L"\\n";
    else if (c == L'\r') escaped += L"\\r";
    else if (c == L'\t') escaped += L"\\t";
    else escaped += c;
  }
  int size = WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), static_cast<int>(escaped.size()),
                                 nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), static_cast<int>(escaped.size()), &out[0],
                        size, nullptr, nullptr);
  return out;
}

}  // namespace uidriver
