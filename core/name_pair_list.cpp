// NamePairList: two packed string stores and a read cursor.
#include "core/name_pair_list.h"

#include <string.h>
#include <wchar.h>

#include "core/text.h"

// Also zeroes count, which the mask code reads to tell an empty list, and releases both blocks
// instead of keeping them for reuse.
void NamePairList::Reset() {
  narrowReadPos = 0;
  wideReadPos = 0;
  narrowText.Clear();
  wideText.Clear();
  count = 0;
}

void NamePairList::Add(const char *narrow, const wchar_t *wide) {
  if (narrow == nullptr) narrow = "";
  if (wide == nullptr) wide = L"";

  // The length counts the terminator, so the next string starts right after it: Add("ab", L"x")
  // grows the narrow store by 3 and the wide store by 2.
  size_t narrowLength = strlen(narrow) + 1;
  // The offset is taken before Grow, which moves size to the new end and may reallocate the block.
  uint32_t at = narrowText.size;
  narrowText.Grow(uint32_t(narrowLength));
  memcpy(narrowText.data + at, narrow, narrowLength);

  size_t wideLength = wcslen(wide) + 1;
  at = wideText.size;
  wideText.Grow(uint32_t(wideLength));
  memcpy(wideText.data + at, wide, wideLength * sizeof(wchar_t));

  count++;
}

bool NamePairList::GetNext(const char **narrow, const wchar_t **wide) {
  // Each Add puts one string in each store and Rewind resets both positions, so both reach their
  // ends on the same pair.
  if (narrowReadPos >= narrowText.size || wideReadPos >= wideText.size) {
    if (narrow != nullptr) *narrow = nullptr;
    if (wide != nullptr) *wide = nullptr;
    return false;
  }
  const char *n = narrowText.data + narrowReadPos;
  const wchar_t *w = wideText.data + wideReadPos;
  // Each string was stored with its terminator, so these stay inside the stores.
  narrowReadPos += uint32_t(strlen(n)) + 1;
  wideReadPos += uint32_t(wcslen(w)) + 1;
  if (narrow != nullptr) *narrow = n;
  if (wide != nullptr) *wide = w;
  return true;
}

bool NamePairList::GetNextCopy(char *narrow, wchar_t *wide, uint32_t size) {
  const char *n;
  const wchar_t *w;
  if (!GetNext(&n, &w)) return false;
  if (narrow != nullptr) CopyBoundedNarrow(narrow, n, size);
  if (wide != nullptr) CopyBounded(wide, w, size);
  return true;
}

void NamePairList::FreeStorage() {
  wideText.Clear();
  narrowText.Clear();
}
