// Text and HTML conversions of the HTML comment view (see the header).
#include "htmlview/html_text_conversions.h"

#include <stdint.h>

#include <new>

#include "core/text.h"

const wchar_t HtmlTextConversions::kStyleBlock[] =
    L"<style>body{font-family:\"Arial\";font-size:12;}</style>";

namespace {

const wchar_t kCR = L'\r';
const wchar_t kLF = L'\n';

// Not wcslen: the native fuzz build uses 16-bit wchar_t (-fshort-wchar),
// which the C library's wcslen does not know.
size_t Length(const wchar_t *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// Appends to a buffer of fixed capacity; the writers below never need more
// than they reserved, and this keeps it so even if a comparison misjudges.
class Output {
 public:
  Output(wchar_t *buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Put(wchar_t c) {
    if (used_ + 1 < capacity_) buffer_[used_++] = c;
  }
  void Put(const wchar_t *s) {
    while (*s != 0) Put(*s++);
  }
  bool EndsInBlank() const { return used_ > 0 && buffer_[used_ - 1] == L' '; }
  void Terminate() { buffer_[used_] = 0; }

 private:
  wchar_t *buffer_;
  size_t capacity_;  // characters, terminator included
  size_t used_ = 0;
};

bool IsLineBreakPair(const wchar_t *p) { return p[0] == kCR && p[1] == kLF; }

// Index just after the first occurrence of what (case ignored) at or after
// from, or the end of the text.
size_t SkipPast(const wchar_t *text, size_t from, const wchar_t *what) {
  size_t whatLength = Length(what);
  for (size_t i = from; text[i] != 0; i++) {
    if (CompareNoCaseN(text + i, what, whatLength) == 0) {
      // Step over the match without passing the terminator.
      size_t j = i;
      for (size_t k = 0; k < whatLength && text[j] != 0; k++) j++;
      return j;
    }
  }
  return from + Length(text + from);
}

// Handles the tag starting at text[i] (or the end of the text) and returns
// where the walk goes on.
size_t HandleTag(const wchar_t *text, size_t i, Output &out) {
  if (CompareNoCaseN(text + i, L"</p>", 4) == 0) {
    out.Put(L"\r\n\r\n");
  } else if (CompareNoCaseN(text + i, L"<br>", 4) == 0) {
    out.Put(L"\r\n");
  }
  out.Terminate();
  if (text[i] == 0) return i;
  if (CompareNoCaseN(text + i, L"<style>", 7) == 0) return SkipPast(text, i + 1, L"</style>");
  return SkipPast(text, i + 1, L">");
}

}  // namespace

bool HtmlTextConversions::HasClosingTag(const wchar_t *text) {
  if (text == nullptr) return false;
  for (size_t i = 0; text[i] != 0; i++) {
    if (text[i] != L'<' || text[i + 1] != L'/') continue;
    for (size_t k = 2; k <= 19 && text[i + k] != 0; k++) {
      if (text[i + k] == L'>') return true;
    }
  }
  return false;
}

wchar_t *HtmlTextConversions::TextToHtml(wchar_t *text) {
  if (text == nullptr) return nullptr;
  size_t length = Length(text);
  // Every character may become "&nbsp;"; 256 more hold the style block.
  if (length > (SIZE_MAX / sizeof(wchar_t) - 256) / 6) return text;
  size_t capacity = 6 * length + 256;
  wchar_t *result = new (std::nothrow) wchar_t[capacity];
  if (result == nullptr) return text;
  Output out(result, capacity);
  out.Put(kStyleBlock);
  for (size_t i = 0; text[i] != 0;) {
    if (IsLineBreakPair(text + i) && IsLineBreakPair(text + i + 2)) {
      size_t pairs = 0;
      while (IsLineBreakPair(text + i)) {
        pairs++;
        i += 2;
      }
      for (size_t k = 1; k < pairs; k++) out.Put(L"<br>");
    } else if (text[i] == L' ' && i > 0 && text[i - 1] == L' ') {
      out.Put(L"&nbsp;");
      i++;
    } else {
      out.Put(text[i++]);
    }
  }
  out.Terminate();
  delete[] text;
  return result;
}

wchar_t *HtmlTextConversions::HtmlToText(const wchar_t *text) {
  if (text == nullptr) return nullptr;
  bool hasTag = HasClosingTag(text);
  size_t length = Length(text);
  if (length > SIZE_MAX / sizeof(wchar_t) - 1) return nullptr;
  wchar_t *result = new (std::nothrow) wchar_t[length + 1];
  if (result == nullptr) return nullptr;
  Output out(result, length + 1);
  out.Terminate();
  size_t i = 0;
  while (text[i] != 0) {
    wchar_t c = text[i];
    if (c == L'<') {
      i = HandleTag(text, i, out);
      continue;
    }
    if (hasTag && (c == kCR || c == kLF)) {
      if (!out.EndsInBlank()) out.Put(L' ');
      i++;
      continue;
    }
    if (hasTag && c == L'&') {
      size_t k = 1;
      while (k <= 19 && text[i + k] != 0 && text[i + k] != L';') k++;
      if (k <= 19 && text[i + k] == L';') {
        i += k + 1;
        continue;
      }
    }
    if (c == L' ' && out.EndsInBlank()) {
      i++;
      continue;
    }
    out.Put(c);
    i++;
  }
  HandleTag(text, i, out);
  return result;
}
