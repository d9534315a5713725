// The lead-byte table of the ANSI code page and its character walks.
#include "core/dbcs_table.h"

#include <windows.h>

DbcsTable dbcsTable;

void DbcsTable::Init() {
  CPINFO info;
  // A failed query leaves the code page treated as single-byte.
  multiByteCodePage = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1 ? 1 : 0;
  for (int c = 0; c < 256; c++)
    isLeadByte[c] = IsDBCSLeadByte(BYTE(c)) ? 1 : 0;
}

const char *DbcsTable::FindChar(const char *s, int c) const {
  const char ch = char(c);
  for (; *s != 0; s = NextChar(s))
    if (!(isLeadByte[uint8_t(*s)] && s[1] != 0) && *s == ch)
      return s;
  return nullptr;
}

const char *DbcsTable::FindLastChar(const char *s, int c) const {
  const char ch = char(c);
  const char *found = nullptr;
  for (; *s != 0; s = NextChar(s))
    if (!(isLeadByte[uint8_t(*s)] && s[1] != 0) && *s == ch)
      found = s;
  return found;
}
