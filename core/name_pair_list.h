// NamePairList: a list of name pairs (a narrow string and a wide string) with
// one read cursor.
//
// The extraction command keeps its file masks, exclusion and inclusion masks
// and archive names in these lists. All narrow strings sit one after another
// in one byte store, all wide strings in one 16-bit store, each with its
// terminator, so a list of any length costs two blocks. Every pair adds
// exactly one string (possibly empty) to each store, so the i-th narrow and
// the i-th wide string belong together and the two read positions move in
// step. Pointers handed out stay valid only until the next Add.
#pragma once

#include <stdint.h>

#include "core/growable_array.h"

class NamePairList {
 public:
  GrowableArray<char> narrowText;
  uint32_t narrowReadPos;
  GrowableArray<wchar_t> wideText;
  uint32_t wideReadPos;
  uint32_t count;  // pairs stored; the mask code reads it to see an empty list

  NamePairList() { Reset(); }

  // Empties both stores (freeing them) and rewinds.
  void Reset();
  // Back to the first pair; the pairs stay.
  void Rewind() {
    narrowReadPos = 0;
    wideReadPos = 0;
  }
  // A null string stands for the empty string.
  void Add(const char *narrow, const wchar_t *wide);
  void AddNarrow(const char *narrow) { Add(narrow, nullptr); }

  // Hands out the next pair as pointers into the stores. At the end both given
  // places are set to null and the result is false.
  bool GetNext(const char **narrow, const wchar_t **wide);
  // The next pair copied into the given buffers (either may be null), at most
  // size - 1 characters each and always terminated. At the end the buffers
  // are left untouched and the result is false.
  bool GetNextCopy(char *narrow, wchar_t *wide, uint32_t size);
  bool GetNextNarrowCopy(char *narrow, uint32_t size) { return GetNextCopy(narrow, nullptr, size); }

  // Frees both stores (wide first); the owner deletes the list object next.
  void FreeStorage();
};
