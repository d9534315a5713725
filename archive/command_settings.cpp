// CommandSettings: reset to defaults, wiped on destruction.
#include "archive/command_settings.h"

#include <string.h>

static_assert(sizeof(CommandSettings::password) / sizeof(wchar_t) == 128, "password buffer");
static const int32_t kDefaultModifiedTimeMode = 4;

void CommandSettings::Reset() {
  memset(static_cast<void *>(this), 0, sizeof(CommandSettings));
  modifiedTimeMode = kDefaultModifiedTimeMode;
}

CommandSettings::~CommandSettings() {
  // Volatile stores: a plain memset of an object about to die may be dropped
  // by the optimiser, and the password must not outlive the record.
  volatile uint8_t *p = reinterpret_cast<volatile uint8_t *>(this);
  for (size_t i = 0; i < sizeof(CommandSettings); i++) p[i] = 0;
}
