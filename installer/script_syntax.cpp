// Reading the installer script: lines, fields, blocks and escapes.
#include "installer/script_syntax.h"

#include <windows.h>
#include <string.h>

#include "core/text.h"
#include "errors/error_reporter.h"

const wchar_t *ReadScriptLine(bool *hasEquals, wchar_t *line, const wchar_t *cursor,
                              wchar_t *value, bool *truncated, int capacity) {
  if (hasEquals != nullptr) *hasEquals = false;
  *truncated = false;
  if (cursor == nullptr || *cursor == 0 || capacity < 1) return nullptr;

  int stored = 0;
  int mark = -1;  // where the value begins in line
  for (;;) {
    wchar_t c = *cursor;
    if (c == 0) break;  // the next call returns null
    if (c == '\n') {
      cursor++;
      break;
    }
    if (c == '\r') {
      cursor++;
      if (*cursor == '\n') cursor++;
      break;
    }
    // Only the first '=' splits, because mark is set once; the '=' itself is not stored, so for
    // "Path=%TEMP%\x" line holds "Path%TEMP%\x" with mark 4 until line[mark] is zeroed.
    if (value != nullptr && c == '=' && mark < 0) {
      mark = stored;
      cursor++;
      continue;
    }
    // The check comes before storing and before the cursor moves, so the character that did not
    // fit begins the next call's line.
    if (stored >= capacity - 1) {
      *truncated = true;
      break;
    }
    line[stored++] = c;
    cursor++;
  }
  line[stored] = 0;

  if (value != nullptr) {
    if (mark < 0) {
      value[0] = 0;
    } else {
      if (hasEquals != nullptr) *hasEquals = true;
      wchar_t expanded[kScriptLineCapacity];
      // The return value counts the terminating zero, so a result above the buffer size means the
      // expansion did not fit.
      DWORD needed = ExpandEnvironmentStringsW(line + mark, expanded, kScriptLineCapacity);
      // An expansion that fails or does not fit leaves the value as written:
      // a half-expanded value could name something else entirely.
      const wchar_t *source =
          needed == 0 || needed > DWORD(kScriptLineCapacity) ? line + mark : expanded;
      CopyBounded(value, source, size_t(capacity));
      line[mark] = 0;
    }
  }
  return cursor;
}

const wchar_t *NextScriptField(const wchar_t *text, wchar_t *field, size_t capacity) {
  if (capacity == 0) return nullptr;
  field[0] = 0;
  if (text == nullptr || *text == 0) return nullptr;

  const wchar_t *start = text;
  const wchar_t *p = text;
  size_t n = 0;
  bool inQuotes = false;
  // Characters past capacity - 1 are dropped, but scanning goes on, so the returned pointer still
  // lies past the whole field.
  auto put = [&](wchar_t c) {
    if (n + 1 < capacity) field[n++] = c;
  };
  for (;;) {
    wchar_t c = *p;
    if (c == 0) break;
    if (c == '"') {
      // A doubled quote at the start of a field that is followed by a comma or the end is an empty
      // quoted field, not a literal quote: "\"\",x" gives an empty field and returns "x".
      if (p[1] == '"' && (inQuotes || p != start || (p[2] != ',' && p[2] != 0))) {
        put('"');
        p += 2;
        continue;
      }
      if (inQuotes) {
        inQuotes = false;
        p++;
        continue;
      }
      if (wcschr(p + 1, '"') != nullptr) {
        inQuotes = true;
        p++;
        continue;
      }
      put(c);
      p++;
      continue;
    }
    if (c == ',' && !inQuotes) {
      p++;
      while (IsSpaceOrTab(*p)) p++;
      break;
    }
    put(c);
    p++;
  }
  field[n] = 0;
  return p;
}

wchar_t *ReadScriptBlock(const wchar_t **cursor) {
  wchar_t *block = static_cast<wchar_t *>(
      HeapAlloc(GetProcessHeap(), 0, kScriptBlockCapacity * sizeof(wchar_t)));
  if (block == nullptr) ErrorReporter::FailOutOfMemory();
  block[0] = 0;
  size_t length = 0;

  wchar_t line[kScriptLineCapacity];
  for (;;) {
    bool truncated;
    const wchar_t *next = ReadScriptLine(nullptr, line, *cursor, nullptr, &truncated,
                                         kScriptLineCapacity);
    if (next == nullptr) break;
    *cursor = next;
    // An opening '{' line is skipped only while the block is still empty.
    if (length == 0 && line[0] == '{') continue;
    // The closing '}' line has already been consumed, since the cursor was moved before this test.
    if (line[0] == '}') break;

    size_t lineLength = wcslen(line);
    size_t base = length;
    if (base >= 2 && block[base - 2] == '\r' && block[base - 1] == '\n') base -= 2;
    // The longest block still leaves room for a line's CR LF and the zero.
    if (base + lineLength > kScriptBlockCapacity - 5) break;

    memcpy(block + length, line, lineLength * sizeof(wchar_t));
    length += lineLength;
    // A cut line gets no CR LF, so its remainder, read next as a line of its own, continues the
    // same block line, and blanks are trimmed only once the line is complete.
    if (!truncated) {
      while (length > 0 && block[length - 1] == ' ') length--;
      block[length++] = '\r';
      block[length++] = '\n';
    }
    block[length] = 0;
  }
  return block;
}

void UnescapeScriptText(wchar_t *text) {
  wchar_t *out = text;
  for (const wchar_t *in = text; *in != 0; in++) {
    // The output never runs ahead of the input, so rewriting in place is possible; a backslash
    // pair is consumed together, so the three characters backslash, backslash, n become backslash
    // followed by n.
    if (in[0] == '\\' && (in[1] == '\\' || in[1] == 'n')) {
      *out++ = in[1] == 'n' ? wchar_t('\n') : wchar_t('\\');
      in++;
    } else {
      *out++ = *in;
    }
  }
  *out = 0;
}
