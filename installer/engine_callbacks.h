// The start dialog's side of the engine callbacks: the log, the progress bar
// and the helpers the start dialog shares with them.
#pragma once

#include <windows.h>
#include <stdint.h>

// Appends one line (text + CR LF) to the start dialog's log; a bold line is
// dark red. The first line replaces the HTML view by the log.
void AppendLogLine(bool bold, const wchar_t *text);

// Percentage 0 to 100 of done against total.
uint32_t ProgressPercent(uint64_t done, uint64_t total);
// Moves the start dialog's progress bar (only when the percentage changes).
void SetProgressPosition(uint64_t done, uint64_t total);

// Rewrites text in its own buffer as "text" (room for two more characters).
wchar_t *QuoteInPlace(wchar_t *text);
