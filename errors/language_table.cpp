// Placeholder of the translation table: no block is ever loaded.
#include "errors/language_table.h"

LanguageTable languageTable;

LanguageTable::LanguageTable() : rightToLeft(false) {}
void LanguageTable::Init(const wchar_t *) {}
bool LanguageTable::IsLoaded() const { return false; }
void LanguageTable::ApplyRtlStyle(HWND) {}
void LanguageTable::LocalizeDialog(HWND, const wchar_t *) {}
