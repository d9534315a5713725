// Window functions shared by the dialogs (gui_functions.h).
#include "installer/gui_functions.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "core/text.h"
#include "installer/installer_state.h"

namespace {

// Pixels per logical inch of the screen; 0 until read.
int screenDpiX;
int screenDpiY;

// Returns the screen's pixels per logical inch for index and caches it in *kept. While the cache
// holds 0 (never read, GetDC failed, or the device reported 0), each call asks the screen again.
int ReadScreenDpi(int *kept, int index) {
  if (*kept == 0) {
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
      *kept = GetDeviceCaps(screen, index);
      ReleaseDC(nullptr, screen);
    }
  }
  return *kept;
}

// Upper bound on the siblings ScaleDialogBitmaps visits, so the child walk always ends.
constexpr int kMaxDialogChildren = 512;

}  // namespace

void EnableDialogItem(HWND dialog, int id, bool enable) {
  EnableWindow(GetDlgItem(dialog, id), enable);
}

void ShowDialogItem(HWND dialog, int id, bool show) {
  // SW_RESTORE shows the control again.
  ShowWindow(GetDlgItem(dialog, id), show ? SW_RESTORE : SW_HIDE);
}

// True only when the user picked a folder that has a file-system path; outPath must hold 1024
// characters. The chosen item list is released through the shell allocator.
bool BrowseForFolder(HWND owner, const wchar_t *title, wchar_t *outPath) {
  IMalloc *allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
  wchar_t displayName[MAX_PATH];
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  bool ok = false;
  if (chosen != nullptr) {
    // The shell writes up to MAX_PATH characters; the caller's buffer is left
    // alone unless a path was obtained.
    wchar_t path[1024] = L"";
    ok = SHGetPathFromIDListW(chosen, path) != FALSE;
    if (ok) CopyBounded(outPath, path, 1024);
    allocator->Free(chosen);
  }
  allocator->Release();
  return ok;
}

// Scales a 96-DPI value by integer arithmetic, e.g. at 144 DPI 100 becomes 150; at 120 DPI 10
// gives 1200 / 96 = 12 (truncated). With no DPI read the result is 0.
int ScaleByDpiX(int value) { return value * ReadScreenDpi(&screenDpiX, LOGPIXELSX) / 96; }

int ScaleByDpiY(int value) { return value * ReadScreenDpi(&screenDpiY, LOGPIXELSY) / 96; }

// High at 125% or more: at 120 DPI, 100 * 120 / 96 = 125.
bool IsHighDpi() { return ScaleByDpiX(100) >= 125 || ScaleByDpiY(100) >= 125; }

// Fills the DPI caches directly. Nonzero values are then never re-read; 0 lets the next call read
// the screen.
void OverrideScreenDpiForTesting(int dpiX, int dpiY) {
  screenDpiX = dpiX;
  screenDpiY = dpiY;
}

// Returns a new bitmap the caller owns, or null; the source bitmap is left unchanged.
HBITMAP ScaleBitmap(HBITMAP bitmap, int width, int height) {
  BITMAP source = {};
  if (GetObjectW(bitmap, sizeof source, &source) == 0 || source.bmWidth <= 0 ||
      source.bmHeight <= 0 || width <= 0 || height <= 0)
    return nullptr;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  HDC sourceDc = CreateCompatibleDC(screen);
  HDC targetDc = CreateCompatibleDC(screen);
  // Keep the aspect ratio; never taller than asked.
  int keptHeight = static_cast<int>(static_cast<long long>(width) * source.bmHeight /
                                    source.bmWidth);
  if (keptHeight < height) height = keptHeight;
  // A very wide source can round keptHeight down to 0, and then no bitmap is made.
  HBITMAP scaled = height > 0 ? CreateCompatibleBitmap(screen, width, height) : nullptr;
  if (scaled != nullptr && sourceDc != nullptr && targetDc != nullptr) {
    HGDIOBJ oldSource = SelectObject(sourceDc, bitmap);
    HGDIOBJ oldTarget = SelectObject(targetDc, scaled);
    StretchBlt(targetDc, 0, 0, width, height, sourceDc, 0, 0, source.bmWidth, source.bmHeight,
               SRCCOPY);
    // Both original objects go back into their DCs before the DCs are deleted.
    SelectObject(sourceDc, oldSource);
    SelectObject(targetDc, oldTarget);
  }
  if (sourceDc != nullptr) DeleteDC(sourceDc);
  if (targetDc != nullptr) DeleteDC(targetDc);
  ReleaseDC(nullptr, screen);
  return scaled;
}

// Replaces the image of each bitmap STATIC child with a DPI-scaled copy, only on high-DPI screens.
void ScaleDialogBitmaps(HWND dialog) {
  if (!IsHighDpi()) return;
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int count = 0; child != nullptr && count < kMaxDialogChildren; count++) {
    wchar_t className[32];
    if (GetClassNameW(child, className, 32) > 0 && CompareNoCase(className, L"STATIC") == 0 &&
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) {
      HBITMAP old = reinterpret_cast<HBITMAP>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (old != nullptr) {
        BITMAP size = {};
        GetObjectW(old, sizeof size, &size);
        HBITMAP scaled = ScaleBitmap(old, ScaleByDpiX(size.bmWidth), ScaleByDpiY(size.bmHeight));
        if (scaled != nullptr) {
          SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled));
          // The replaced image is deleted unless it is InstallerState::logoBitmap.
          if (old != InstallerState::logoBitmap) DeleteObject(old);
        }
      }
    }
    child = GetWindow(child, GW_HWNDNEXT);
    // Stops when the walk comes back round to the first child.
    if (child == first) break;
  }
}

// When the window is not itself an EDIT, its first EDIT child gets the file-system autocompletion
// instead.
void EnablePathAutoComplete(HWND window) {
  wchar_t className[80];
  if (GetClassNameW(window, className, 80) > 0 && CompareNoCase(className, L"EDIT") != 0)
    window = FindWindowExW(window, nullptr, L"EDIT", nullptr);
  if (window != nullptr) SHAutoComplete(window, SHACF_FILESYS_ONLY);
}

void LoadRichEditLibraries(HMODULE *richEdit32, HMODULE *richEdit20) {
  *richEdit32 = nullptr;
  *richEdit20 = nullptr;
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // The 16 characters held back leave room for "\riched20.dll" and the terminator.
  if (length == 0 || length >= MAX_PATH - 16) return;
  wchar_t path[MAX_PATH];
  // riched20 first: riched32 imports it, and the import then binds to the
  // system copy already loaded rather than to one found beside the program.
  wsprintfW(path, L"%s\\riched20.dll", folder);
  *richEdit20 = LoadLibraryW(path);
  wsprintfW(path, L"%s\\riched32.dll", folder);
  *richEdit32 = LoadLibraryW(path);
}
