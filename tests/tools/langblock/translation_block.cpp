// Test translation blocks (translation_block.h).
#include "langblock/translation_block.h"

#include <stdio.h>

#include <algorithm>

namespace zoltest {

// Appends the first 11 bytes of the literal to two asterisks, giving the 13-byte marker.
std::string TranslationMarker() { return "**" + std::string("*messages***").substr(0, 11); }

std::string TranslationKey(char kind, const std::string &context, const std::string &source) {
  std::string all(1, kind);
  all += context;
  // Only the first 4095 bytes of the source count toward the key.
  all += source.substr(0, 4095);
  // Nine bytes hold eight hex digits plus the terminating NUL.
  char key[9];
  snprintf(key, sizeof key, "%08x",
           unsigned(Crc32(reinterpret_cast<const uint8_t *>(all.data()), all.size())));
  return key;
}

std::string TranslationLine(char kind, const std::string &context, const std::string &source,
                            const std::string &translation) {
  return TranslationKey(kind, context, source) + "=\"" + translation + "\"";
}

Bytes Utf16LeFromUtf8(const std::string &text) {
  Bytes out;
  auto put = [&out](uint32_t unit) {
    out.push_back(uint8_t(unit));
    out.push_back(uint8_t(unit >> 8));
  };
  for (size_t i = 0; i < text.size();) {
    uint8_t c = uint8_t(text[i]);
    // The lead byte's high bits give the number of continuation bytes. The mask 0x3F >> extra
    // keeps 5, 4 or 3 payload bits for 1, 2 or 3 extra bytes.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    // Requires every continuation byte to be inside the string before any is read.
    bool valid = i + extra < text.size();
    for (int k = 1; valid && k <= extra; k++) {
      uint8_t next = uint8_t(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // An invalid lead byte is emitted as one unit and only that byte is skipped, so the bytes
    // after it are decoded afresh.
    if (!valid) {
      put(c);
      i++;
      continue;
    }
    i += 1 + extra;
    if (cp >= 0x10000) {
      // For example, U+1F600 becomes 0xF600 here, which gives D83D then DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

Bytes TranslationBlock(const std::vector<std::string> &lines, bool utf16, bool terminate) {
  // The extra '*' makes the 14-character marker line.
  std::string text = TranslationMarker() + "*\r\n";
  for (const std::string &line : lines) text += line + "\r\n";
  if (!utf16) {
    Bytes out(text.begin(), text.end());
    if (terminate) out.push_back(0);
    return out;
  }
  Bytes out = Utf16LeFromUtf8(text);
  // Two zero bytes form one UTF-16 NUL character.
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

size_t FindArchiveMarker(const Bytes &file) {
  Bytes marker = Marker();
  auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  return at == file.end() ? std::string::npos : size_t(at - file.begin());
}

Bytes InsertBlock(const Bytes &file, size_t offset, const Bytes &block) {
  Bytes out = file;
  // Pads with zero bytes so that an offset past the end still gives a valid insertion point.
  if (out.size() < offset) out.resize(offset, 0);
  out.insert(out.begin() + std::ptrdiff_t(offset), block.begin(), block.end());
  return out;
}

}  // namespace zoltest
