// Text and HTML conversions of the HTML comment view: deciding whether a
// text is HTML, turning a plain text into a minimal page and rendering HTML
// as plain text for the rich-edit fallback.
//
// Portable on purpose (no Windows headers): the same file builds natively
// with sanitizers for fuzzing. Texts are UTF-16, zero-terminated; results are
// allocated with new[] (the process heap in the module) and released with
// delete[]. Nothing is escaped or validated. A null text is no text: no
// closing tag, and null back from either conversion.
#pragma once

#include <stddef.h>

static_assert(sizeof(wchar_t) == 2, "wide strings are UTF-16 code units");

struct HtmlTextConversions {
  // Put in front of a converted plain text.
  static const wchar_t kStyleBlock[];

  // True when the text holds "</" with a '>' at the 2nd to 19th character
  // after the '<'.
  static bool HasClosingTag(const wchar_t *text);

  // Takes over text (allocated with new[]) and returns the style block plus
  // the text with blank runs kept as "&nbsp;" and k consecutive line breaks
  // (k >= 2) as k - 1 "<br>". When memory runs out, text itself comes back.
  static wchar_t *TextToHtml(wchar_t *text);

  // The text with tags removed, "</p>" and "<br>" as line breaks and runs of
  // blanks collapsed; with a closing tag in the text, line breaks become
  // blanks and entities are dropped. Never longer than its input. Null when
  // memory runs out; the input stays the caller's.
  static wchar_t *HtmlToText(const wchar_t *text);
};
