// Test translation blocks: the keyed lines, the block with its marker as ANSI
// bytes or UTF-16LE, and its placement inside a self-extracting file.
//
// Written from the block-format description alone; it shares no code with the
// table that reads it (its CRC-32 is the archive writer's). Portable C++, no
// Windows headers. Texts are given as UTF-8; keys are taken over their bytes,
// which equal the ANSI code page's for ASCII texts.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "writer/archive_writer.h"

namespace zoltest {

// The 13 bytes that open a block: two '*' and "*messages**".
std::string TranslationMarker();
// "%08x" of the CRC-32 over kind ('s' message, '$' dialog text), context and
// source.
std::string TranslationKey(char kind, const std::string &context, const std::string &source);
// key="translation" (no escaping: the caller writes escapes as wanted).
std::string TranslationLine(char kind, const std::string &context, const std::string &source,
                            const std::string &translation);
// The marker line "***messages***" and the lines, each ended by CR LF; with
// terminate a NUL character closes the block. UTF-16LE when utf16.
Bytes TranslationBlock(const std::vector<std::string> &lines, bool utf16, bool terminate = true);
// UTF-8 to UTF-16LE bytes (surrogate pairs above U+FFFF); invalid bytes are
// taken as Latin-1.
Bytes Utf16LeFromUtf8(const std::string &text);
// Offset of the first archive marker in the file, or npos.
size_t FindArchiveMarker(const Bytes &file);
// The file with the block inserted at offset (the file is padded with zero
// bytes first when it is shorter).
Bytes InsertBlock(const Bytes &file, size_t offset, const Bytes &block);

}  // namespace zoltest
