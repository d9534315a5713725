// zolwrite: makes a test archive (or a whole self-extracting installer) from
// the command line, with the test archive writer. Entries are stored (method
// '0'), or with --pack compressed by the test LZ encoder (method '3', version
// 29); the comment is the installer script.
//
//   zolwrite OUT [--module FILE] [--comment TEXT | --comment-file FILE]
//                [--utf16-comment] [--utf8-names] [--pack] [NAME=PATH | PATH]...
//
// The comment is the installer script: --comment-file takes it from a text
// file, stored as its bytes (the ANSI code page) or, with --utf16-comment, as
// UTF-16 decoded from the file's UTF-8 (a byte-order mark is dropped). With
// --pack the comment is packed like the entries.
//
// With --module the output is the module followed by the archive. A NAME
// holding '\' or '/' makes folders inside the archive; folders are not added
// as entries of their own (extraction makes them for the files).
#include <stdio.h>
#include <string.h>

#include <string>

#include "lzenc/lz_encoder.h"
#include "writer/archive_writer.h"

using namespace zoltest;

namespace {

int Usage() {
  fprintf(stderr,
          "usage: zolwrite OUT [--module FILE] [--comment TEXT | --comment-file FILE]\n"
          "                [--utf16-comment] [--utf8-names] [--pack] [NAME=PATH | PATH]...\n");
  return 2;
}

std::u16string Widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// UTF-8 to UTF-16; a byte that starts no valid sequence stands for itself, so
// a Latin-1 text still comes through.
std::u16string FromUtf8(const std::string &s) {
  std::u16string out;
  size_t i = 0;
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  while (i < s.size()) {
    uint8_t b = uint8_t(s[i]);
    int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    if (b >= 0xF5) extra = 0;
    uint32_t code = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    bool valid = extra > 0;
    for (int k = 1; valid && k <= extra; k++) {
      if (i + size_t(k) >= s.size() || (uint8_t(s[i + k]) & 0xC0) != 0x80) valid = false;
      else code = (code << 6) | (uint8_t(s[i + k]) & 0x3F);
    }
    if (!valid) {
      out += char16_t(b);
      i++;
      continue;
    }
    i += size_t(extra) + 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += char16_t(0xD800 + (code >> 10));
      out += char16_t(0xDC00 + (code & 0x3FF));
    } else {
      out += char16_t(code);
    }
  }
  return out;
}

// The same entry with its data packed by the test encoder.
EntrySpec Pack(const EntrySpec &stored) {
  lzenc::LzEncoder encoder;
  EntrySpec e = stored;
  e.dataCrc = Crc32(stored.data);
  e.unpackedSize = stored.data.size();
  e.data = encoder.EncodeEntry(stored.data, false);
  e.method = '3';
  e.unpackVersion = 29;
  return e;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  std::string out = argv[1];
  Bytes module;
  std::string comment;
  bool haveComment = false, utf16Comment = false, utf8Names = false, pack = false;
  ArchiveBuilder archive;
  std::vector<EntrySpec> files;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--module" && i + 1 < argc) {
      if (!ReadWholeFile(argv[++i], module)) {
        fprintf(stderr, "zolwrite: cannot read %s\n", argv[i]);
        return 1;
      }
    } else if (a == "--comment" && i + 1 < argc) {
      comment = argv[++i];
      haveComment = true;
    } else if (a == "--comment-file" && i + 1 < argc) {
      Bytes text;
      if (!ReadWholeFile(argv[++i], text)) {
        fprintf(stderr, "zolwrite: cannot read %s\n", argv[i]);
        return 1;
      }
      comment.assign(text.begin(), text.end());
      haveComment = true;
    } else if (a == "--utf16-comment") {
      utf16Comment = true;
    } else if (a == "--pack") {
      pack = true;
    } else if (a == "--utf8-names") {
      utf8Names = true;
    } else if (a.compare(0, 2, "--") == 0) {
      return Usage();
    } else {
      size_t eq = a.find('=');
      std::string name = eq == std::string::npos ? a.substr(a.find_last_of("\\/") + 1) : a.substr(0, eq);
      std::string path = eq == std::string::npos ? a : a.substr(eq + 1);
      Bytes content;
      if (!ReadWholeFile(path, content)) {
        fprintf(stderr, "zolwrite: cannot read %s\n", path.c_str());
        return 1;
      }
      files.push_back(StoredFile(utf8Names ? Utf8Name(Widen(name)) : OemName(name), content));
    }
  }
  if (haveComment) {
    EntrySpec c = utf16Comment ? StoredCommentUtf16(FromUtf8(comment)) : StoredComment(comment);
    archive.AddEntry(pack ? Pack(c) : c);
  }
  for (const EntrySpec &f : files) archive.AddEntry(pack ? Pack(f) : f);
  archive.AddEnd();
  if (!WriteWholeFile(out, SelfExtracting(module, archive.bytes))) {
    fprintf(stderr, "zolwrite: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
