// Placeholder of the script interpreter until it is built: no pass does anything.
#include "installer/script.h"

void ExecuteScriptPass(HWND, const wchar_t *, int) {}
void RemoveTempFolder() {}
void SaveDestinationPath(const wchar_t *) {}
