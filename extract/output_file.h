// Creation of an output file, and what happens when its name is taken.
//
// A name that is taken may only be the 8.3 alias of another file with a
// different long name: then that alias is moved off the name (the other file
// keeps its long name and gets a new alias) and the entry gets a file of its
// own. A real collision is settled by the overwrite mode; the installer's
// mode is 0, the replace prompt, whose rename answer rewrites the caller's
// name buffers so that they end up holding the name actually created.
#pragma once

#include <stdint.h>

class CommandSettings;
class FileHandle;

// With a file object: true when the file was created and is open in it.
// Without one: the result of removing the existing file (a folder entry
// blocked by a file). skipped (when given) is set when the prompt or the mode
// chose to skip. name is a 1,024-byte buffer, wideName a 1,024-element buffer
// or null; both are changed in place by rename answers and the alias fix.
bool CreateOutputFile(CommandSettings *command, FileHandle *file, char *name, wchar_t *wideName,
                      int32_t overwriteMode, bool *skipped, uint32_t sizeLow, uint32_t sizeHigh,
                      uint32_t dosTime);

// True when path named nothing but the short alias of a file with another
// long name and that alias has been moved off the name.
bool FreeShortNameAlias(const wchar_t *path);

// Writes the first free "base(N).ext" name (N from 1 to 1,000,000) into the
// non-empty names; false when there is none.
bool MakeNumberedName(char *name, wchar_t *wideName);
