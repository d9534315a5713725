// DbcsTable: the lead bytes of the ANSI code page.
//
// One global instance (dbcsTable), the first global object built at start-up
// and filled again by the main routine after OLE is initialised. The narrow
// text and path functions use it to walk double-byte strings by characters,
// so that a trail byte equal to '\', '/', '.', ':' or ';' is never taken for
// that character. The fields are plain so that tests can load the table of
// another code page (for example 932) without changing the system locale.
#pragma once

#include <stdint.h>

struct DbcsTable {
  uint8_t isLeadByte[256];    // 1 when the byte value is a lead byte
  uint8_t multiByteCodePage;  // 1 when the code page has multi-byte characters

  DbcsTable() { Init(); }

  // Fills both fields from the current ANSI code page.
  void Init();

  // p + 2 at a lead byte that is not followed by the terminator, else p + 1.
  // A lone lead byte before the terminator counts as one byte, so no walk
  // passes the end.
  const char *NextChar(const char *p) const {
    return isLeadByte[uint8_t(*p)] && p[1] != 0 ? p + 2 : p + 1;
  }
  // First / last single-byte character equal to c in a walk by characters;
  // null when there is none (the terminator itself is never found).
  const char *FindChar(const char *s, int c) const;
  const char *FindLastChar(const char *s, int c) const;
};

extern DbcsTable dbcsTable;
