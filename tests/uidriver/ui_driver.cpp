// ui-driver.exe: drives the dialogs of another program for end-to-end tests.
//
//   ui-driver.exe STEP...            steps as arguments
//   ui-driver.exe -f SCRIPT          steps from a file (one or more per line,
//                                    "double quotes" group, \" is a quote,
//                                    lines starting with # are comments)
//
// Steps run in order on the "current window" (the last one found). The
// driver must run in the same Wine prefix (the same wineserver) as the
// program it drives; scripts/wine-run gives every program of a build tree the
// same prefix.
//
//   timeout MS          time limit of every later wait (default 10000)
//   wait CLASS TITLE    wait for a visible top-level window; "*" matches
//                       anything, "~text" a substring; it becomes current
//                       -> saw window 0x... class "C" title "T"
//   gone                wait until the current window is gone or hidden
//                       -> saw gone "T"
//   list                -> saw control ID CLASS enabled=0/1 visible=0/1 "text"
//                       for every child control
//   text ID             -> saw text ID "text" (ID 0: the window's caption;
//                       combo box: "edit text|item1|item2...")
//   expect ID PATTERN   wait until the text of ID matches PATTERN (exact,
//                       "~substring" or "*") -> saw text ID "text"
//   set ID TEXT         WM_SETTEXT on an edit field or combo box
//   click ID            post WM_COMMAND(ID, BN_CLICKED) to the current window,
//                       after waiting for the control to be enabled
//                       (IDOK 1, IDCANCEL 2: Esc / close box)
//   msgbox              wait for a message box; it becomes current
//                       -> saw messagebox "caption" "text"
//   answer BUTTON       wait for a message box and click BUTTON: a number or
//                       ok, cancel, abort, retry, ignore, yes, no; the
//                       current window stays what it was
//   close               post WM_CLOSE (the title bar's close button)
//   shot FILE           save a PNG screenshot of the current window
//                       -> saved FILE WxH
//   sleep MS
//   wine-caption        let Wine draw the title bars of windows created from
//                       now on (Xvfb has no window manager to draw them);
//                       run it before starting a program to be screenshot
//
// Exit code: 0 when every step succeeded; 1 at the first wait that timed out,
// expectation not met or click on a control that stayed disabled (a line
// "FAIL ..." says which); 2 for a malformed step.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "ui_driver.h"

using namespace uidriver;

namespace {

DWORD timeoutMs = 10000;
HWND current = nullptr;
std::wstring currentTitle;  // read when found: a closing window may no longer answer

void Say(const std::string &line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

std::string Narrow(const std::wstring &text) { return Escape(text); }

std::string Quote(const std::wstring &text) { return "\"" + Escape(text) + "\""; }

std::string Hex(HWND window) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "0x%llx",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return buffer;
}

int Fail(const std::string &what) {
  Say("FAIL " + what);
  return 1;
}

bool ParseNumber(const std::wstring &text, long *value) {
  if (text.empty()) return false;
  wchar_t *end = nullptr;
  *value = wcstol(text.c_str(), &end, 0);
  return *end == 0;
}

int ButtonId(const std::wstring &name) {
  static const struct { const wchar_t *name; int id; } names[] = {
      {L"ok", IDOK}, {L"cancel", IDCANCEL}, {L"abort", IDABORT}, {L"retry", IDRETRY},
      {L"ignore", IDIGNORE}, {L"yes", IDYES}, {L"no", IDNO}};
  for (const auto &n : names)
    if (_wcsicmp(n.name, name.c_str()) == 0) return n.id;
  long id = 0;
  return ParseNumber(name, &id) ? static_cast<int>(id) : -1;
}

std::wstring TextOf(int id) {
  if (id == 0) return WindowText(current);
  HWND control = ControlById(current, id);
  return control ? ControlText(control) : std::wstring();
}

// Splits a script line into words; "..." groups, \" inside quotes is a quote.
void SplitLine(const std::wstring &line, std::vector<std::wstring> &words) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && iswspace(line[i])) i++;
    if (i >= line.size() || line[i] == L'#') return;
    std::wstring word;
    bool quoted = false;
    while (i < line.size() && (quoted || !iswspace(line[i]))) {
      if (line[i] == L'"') {
        quoted = !quoted;
      } else if (quoted && line[i] == L'\\' && i + 1 < line.size() && line[i + 1] == L'"') {
        word += L'"';
        i++;
      } else {
        word += line[i];
      }
      i++;
    }
    words.push_back(word);
  }
}

bool ReadScript(const wchar_t *path, std::vector<std::wstring> &words) {
  FILE *f = _wfopen(path, L"rb");
  if (f == nullptr) return false;
  std::string bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(size, L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    SplitLine(text.substr(start, end - start), words);
    start = end + 1;
  }
  return true;
}

bool NeedWindow() {
  if (current != nullptr) return true;
  Say("FAIL no current window (use wait or msgbox first)");
  return false;
}

int RunSteps(const std::vector<std::wstring> &w) {
  size_t i = 0;
  auto arg = [&](size_t k) -> const std::wstring & { return w[i + k]; };
  while (i < w.size()) {
    const std::wstring &step = w[i];
    auto need = [&](size_t count) {
      if (i + count < w.size()) return true;
      Say("usage: step '" + Narrow(step) + "' needs " + std::to_string(count) + " argument(s)");
      return false;
    };
    long number = 0;
    if (step == L"timeout") {
      if (!need(1) || !ParseNumber(arg(1), &number)) return 2;
      timeoutMs = static_cast<DWORD>(number);
      i += 2;
    } else if (step == L"sleep") {
      if (!need(1) || !ParseNumber(arg(1), &number)) return 2;
      Sleep(static_cast<DWORD>(number));
      i += 2;
    } else if (step == L"wait") {
      if (!need(2)) return 2;
      current = WaitForWindow(arg(1), arg(2), timeoutMs);
      if (current == nullptr)
        return Fail("wait: no window class " + Quote(arg(1)) + " title " + Quote(arg(2)));
      currentTitle = WindowText(current);
      Say("saw window " + Hex(current) + " class " + Quote(WindowClass(current)) + " title " +
          Quote(currentTitle));
      i += 3;
    } else if (step == L"gone") {
      if (!NeedWindow()) return 1;
      if (!WaitForWindowGone(current, timeoutMs))
        return Fail("gone: still there " + Quote(currentTitle));
      Say("saw gone " + Quote(currentTitle));
      i += 1;
    } else if (step == L"list") {
      if (!NeedWindow()) return 1;
      for (const auto &c : ListControls(current))
        Say("saw control " + std::to_string(c.id) + " " + Narrow(c.className) +
            " enabled=" + (c.enabled ? "1" : "0") + " visible=" + (c.visible ? "1" : "0") + " " +
            Quote(c.text));
      i += 1;
    } else if (step == L"text") {
      if (!need(1) || !ParseNumber(arg(1), &number)) return 2;
      if (!NeedWindow()) return 1;
      if (number != 0 && ControlById(current, number) == nullptr)
        return Fail("text: no control " + std::to_string(number));
      Say("saw text " + std::to_string(number) + " " + Quote(TextOf(number)));
      i += 2;
    } else if (step == L"expect") {
      if (!need(2) || !ParseNumber(arg(1), &number)) return 2;
      if (!NeedWindow()) return 1;
      DWORD start = GetTickCount();
      std::wstring text = TextOf(number);
      while (!MatchesPattern(arg(2), text, false) && GetTickCount() - start < timeoutMs) {
        Sleep(50);
        text = TextOf(number);
      }
      Say("saw text " + std::to_string(number) + " " + Quote(text));
      if (!MatchesPattern(arg(2), text, false))
        return Fail("expect " + std::to_string(number) + " " + Quote(arg(2)));
      i += 3;
    } else if (step == L"set") {
      if (!need(2) || !ParseNumber(arg(1), &number)) return 2;
      if (!NeedWindow()) return 1;
      if (!SetControlText(current, number, arg(2)))
        return Fail("set: no control " + std::to_string(number));
      Say("set " + std::to_string(number) + " " + Quote(arg(2)));
      i += 3;
    } else if (step == L"click") {
      if (!need(1)) return 2;
      int id = ButtonId(arg(1));
      if (id < 0) return 2;
      if (!NeedWindow()) return 1;
      if (!ClickButton(current, id, timeoutMs))
        return Fail("click: control " + std::to_string(id) + " stayed disabled");
      Say("clicked " + std::to_string(id));
      i += 2;
    } else if (step == L"msgbox" || step == L"answer") {
      int id = 0;
      if (step == L"answer") {
        if (!need(1)) return 2;
        id = ButtonId(arg(1));
        if (id < 0) return 2;
      }
      MessageBoxInfo box = WaitForMessageBox(timeoutMs);
      if (box.window == nullptr) return Fail(Narrow(step) + ": no message box");
      Say("saw messagebox " + Quote(box.caption) + " " + Quote(box.text));
      if (step == L"msgbox") {
        current = box.window;
        currentTitle = box.caption;
      }
      if (step == L"answer") {
        if (!ClickButton(box.window, id, timeoutMs))
          return Fail("answer: button " + std::to_string(id) + " stayed disabled");
        Say("clicked " + std::to_string(id));
        i += 2;
      } else {
        i += 1;
      }
    } else if (step == L"close") {
      if (!NeedWindow()) return 1;
      PostClose(current);
      Say("closed " + Quote(currentTitle));
      i += 1;
    } else if (step == L"wine-caption") {
      LetWineDrawCaptions();
      Say("wine draws captions");
      i += 1;
    } else if (step == L"shot") {
      if (!need(1)) return 2;
      if (!NeedWindow()) return 1;
      int width = 0, height = 0;
      if (!SaveWindowPng(current, arg(1), &width, &height))
        return Fail("shot: cannot save " + Quote(arg(1)));
      Say("saved " + Narrow(arg(1)) + " " + std::to_string(width) + "x" + std::to_string(height));
      i += 2;
    } else {
      Say("usage: unknown step '" + Narrow(step) + "'");
      return 2;
    }
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  std::vector<std::wstring> words;
  for (int i = 1; i < argc; i++) {
    if (wcscmp(argv[i], L"-f") == 0 && i + 1 < argc) {
      if (!ReadScript(argv[++i], words)) {
        Say("usage: cannot read script " + Narrow(argv[i]));
        return 2;
      }
    } else {
      words.push_back(argv[i]);
    }
  }
  if (words.empty()) {
    Say("usage: ui-driver.exe STEP... | -f SCRIPT (see the top of ui_driver.cpp)");
    return 2;
  }
  return RunSteps(words);
}
