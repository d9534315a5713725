// GetMsg: message texts from the string table, in rotating buffers.
//
// The text is loaded from the resource module first and from the program's
// instance second (both hold the program's own module; the order matters only
// once a translation block is loaded, which then reads the instance alone),
// and then passed through the translation table in place: until a block is
// loaded every text stays as the string table has it.
#include "errors/messages.h"

#include <windows.h>

#include "errors/language_table.h"
#include "installer/installer_state.h"

static_assert(kMessageBuffers == 8, "callers rely on holding eight texts at once");

namespace {

wchar_t buffers[kMessageBuffers][kMessageBufferSize];
uint32_t lastBuffer;  // 0 at start, so the first call uses buffer 1

// The translation table hooks in here: whether a translation block is loaded,
// and the in-place translation of one text (kind 's', no context).
bool TranslationBlockLoaded() { return languageTable.IsLoaded(); }
void TranslateInPlace(wchar_t *text, uint32_t size) {
  languageTable.Translate(text, text, size, 's', nullptr);
}

// The next conversion of a printf-style text from p on, as what it takes
// from the arguments: '*' for each starred width or precision, then its size
// letters and its conversion letter (flags, widths and precisions are left
// out, "%%" is none). False at the end of the text.
bool NextConversion(const wchar_t *&p, wchar_t (&token)[16]) {
  for (; *p != 0; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    uint32_t n = 0;
    auto add = [&](wchar_t c) {
      if (n < 14) {
        token[n++] = c;
      } else {  // longer than any real conversion: matches nothing
        token[14] = '?';
        n = 15;
      }
    };
    while (*p != 0 && wcschr(L"-+ #0", *p) != nullptr) p++;
    for (int part = 0; part < 2; part++) {  // width, then precision
      if (part == 1) {
        if (*p != '.') break;
        p++;
      }
      if (*p == '*') {
        add('*');
        p++;
      }
      while (*p >= '0' && *p <= '9') p++;
    }
    // Size letters; digits here belong to them ("%I64d").
    while (*p != 0 && wcschr(L"hlLIjzt0123456789", *p) != nullptr) add(*p++);
    add(*p != 0 ? *p++ : '%');  // a lone '%' at the end is a token of its own
    token[n] = 0;
    return true;
  }
  return false;
}

// Callers pass the arguments the English text names: a translation may use
// them, in their order, or fewer of them, but never one more or of another
// kind (that would read what was never passed).
bool TakesNoOtherArguments(const wchar_t *translation, const wchar_t *english) {
  wchar_t wanted[16], given[16];
  while (NextConversion(translation, wanted)) {
    if (!NextConversion(english, given) || wcscmp(wanted, given) != 0) return false;
  }
  return true;
}

bool Load(HINSTANCE module, uint32_t id, wchar_t *buffer) {
  if (LoadStringW(module, id, buffer, kMessageBufferSize) > 0) return true;
  buffer[0] = 0;
  return false;
}

}  // namespace

const wchar_t *GetMsg(uint32_t id) {
  lastBuffer++;
  if (lastBuffer == kMessageBuffers) lastBuffer = 0;
  wchar_t *buffer = buffers[lastBuffer];
  buffer[0] = 0;
  if (!TranslationBlockLoaded()) {
    if (!Load(InstallerState::resourceModule, id, buffer)) {
      Load(InstallerState::instance, id, buffer);
    }
    return buffer;
  }
  Load(InstallerState::instance, id, buffer);
  wchar_t english[kMessageBufferSize];
  wcscpy(english, buffer);
  TranslateInPlace(buffer, kMessageBufferSize);
  // Message texts are formats: a translation that asks for other arguments
  // than the English text is a faulty line, and stays untranslated.
  if (!TakesNoOtherArguments(buffer, english)) wcscpy(buffer, english);
  return buffer;
}
