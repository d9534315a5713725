// Placeholder prompts until the prompt dialogs exist: replace every file,
// no password.
#include "installer/installer_state.h"

char AskOverwrite(char *, wchar_t *, uint32_t, uint32_t, uint32_t) { return 'Y'; }
bool AskPasswordForwarder(int, const char *, const wchar_t *, wchar_t *, uint32_t) { return false; }
