// Fuzz target of the HTML view's text conversions (built natively with
// -fshort-wchar, so wchar_t is a UTF-16 unit as on Windows): the input's
// byte pairs are the text. The sanitizers catch any write or read outside
// the buffers the conversions allocate; the checks below catch results
// longer than the conversions promise.
#include <stddef.h>
#include <stdint.h>

#include <new>

#include "htmlview/html_text_conversions.h"

namespace {

size_t Length(const wchar_t *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t units = size / 2;
  wchar_t *text = new wchar_t[units + 1];  // exact size: the sanitizer sees any overrun
  for (size_t i = 0; i < units; i++) text[i] = wchar_t(data[2 * i] | (data[2 * i + 1] << 8));
  text[units] = 0;
  size_t length = Length(text);

  HtmlTextConversions::HasClosingTag(text);

  wchar_t *plain = HtmlTextConversions::HtmlToText(text);
  Check(plain != nullptr && Length(plain) <= length);

  wchar_t *copy = new wchar_t[length + 1];
  for (size_t i = 0; i <= length; i++) copy[i] = text[i];
  wchar_t *html = HtmlTextConversions::TextToHtml(copy);
  Check(Length(html) + 1 <= 6 * length + 256);
  // The view's fallback chain on a plain text.
  wchar_t *chain = HtmlTextConversions::HtmlToText(html);
  Check(chain != nullptr && Length(chain) <= Length(html));

  delete[] chain;
  delete[] html;
  delete[] plain;
  delete[] text;
  return 0;
}
