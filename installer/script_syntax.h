// The installer script's syntax: name=value lines, comma fields and braced
// text blocks, read from the archive comment.
//
// The script text is never changed; the caller keeps the cursor. Nothing here
// reports to the user; the only failure is running out of memory for a block
// (the fatal memory error).
#pragma once

#include <stddef.h>

// Sizes the readers and their callers work with, in characters.
constexpr int kScriptLineCapacity = 4096;   // line, value and field buffers
constexpr size_t kScriptBlockCapacity = 65536;

// Reads one line from the cursor; returns the cursor after it, or null (with
// nothing read) when the cursor is null or stands on the terminating zero.
//
// Line ends are LF, CR LF and CR alone. With a value buffer the first '='
// splits the line: `line` receives the name exactly as written, `value` the
// rest with %NAME% environment references expanded (cut to capacity - 1), and
// *hasEquals tells whether there was an '='. Without a value buffer (raw mode)
// '=' is an ordinary character and `line` receives the whole line unexpanded.
// A line longer than capacity - 1 stored characters stops before the first
// character that does not fit and sets *truncated; the cursor then stays on
// that character, so the rest is read by the next call as a line of its own.
const wchar_t *ReadScriptLine(bool *hasEquals, wchar_t *line, const wchar_t *cursor,
                              wchar_t *value, bool *truncated, int capacity);

// Copies the next comma-separated field of text into field (at most
// capacity - 1 characters) and returns the rest after it; an empty or null
// text gives an empty field and null. Double quotes group a field (a ','
// inside them belongs to the field); a doubled quote is a literal one; a
// quote with no partner later in the text is an ordinary character. Blanks
// after a separating comma are skipped, all others stay.
const wchar_t *NextScriptField(const wchar_t *text, wchar_t *field,
                               size_t capacity = kScriptLineCapacity);

// Reads a block of raw lines from *cursor and moves the cursor past them: an
// opening line that starts with '{' is skipped, a line that starts with '}'
// ends the block, and so does the end of the script or a line that would
// take the block past its buffer. Each whole line is added without its
// trailing blanks and ends in CR LF. The caller releases the text with
// HeapFree(GetProcessHeap()).
wchar_t *ReadScriptBlock(const wchar_t **cursor);

// In place: "\\" becomes one backslash, "\n" a line feed; everything else stays.
void UnescapeScriptText(wchar_t *text);
