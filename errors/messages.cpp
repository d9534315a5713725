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
  } else {
    Load(InstallerState::instance, id, buffer);
  }
  TranslateInPlace(buffer, kMessageBufferSize);
  return buffer;
}
