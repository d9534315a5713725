// zollang: puts a translation block into a self-extracting file (or any
// file), by default right before the archive.
//
//   zollang IN OUT [--utf16] [--at OFFSET] [--no-end]
//                  [--message SOURCE TRANSLATION]...
//                  [--dialog CONTEXT SOURCE TRANSLATION]...
//                  [--line TEXT]...
//
// --message and --dialog add a keyed line (kind 's' or '$'), --line adds a
// line as it stands (escapes, comments, damaged lines); lines keep their
// order. --at inserts the block at that byte offset instead, --no-end leaves
// out the NUL that closes the block.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "langblock/translation_block.h"

using namespace zoltest;

namespace {

int Usage() {
  fprintf(stderr,
          "usage: zollang IN OUT [--utf16] [--at OFFSET] [--no-end]\n"
          "               [--message SOURCE TRANSLATION]... [--dialog CONTEXT SOURCE TRANSLATION]...\n"
          "               [--line TEXT]...\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  Bytes file;
  if (!ReadWholeFile(argv[1], file)) {
    fprintf(stderr, "zollang: cannot read %s\n", argv[1]);
    return 1;
  }
  bool utf16 = false, terminate = true;
  size_t offset = std::string::npos;
  std::vector<std::string> lines;
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--utf16") {
      utf16 = true;
    } else if (a == "--no-end") {
      terminate = false;
    } else if (a == "--at" && i + 1 < argc) {
      offset = size_t(strtoull(argv[++i], nullptr, 0));
    } else if (a == "--message" && i + 2 < argc) {
      lines.push_back(TranslationLine('s', "", argv[i + 1], argv[i + 2]));
      i += 2;
    } else if (a == "--dialog" && i + 3 < argc) {
      lines.push_back(TranslationLine('$', argv[i + 1], argv[i + 2], argv[i + 3]));
      i += 3;
    } else if (a == "--line" && i + 1 < argc) {
      lines.push_back(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (offset == std::string::npos) {
    offset = FindArchiveMarker(file);
    if (offset == std::string::npos) {
      fprintf(stderr, "zollang: no archive in %s; give --at\n", argv[1]);
      return 1;
    }
  }
  if (!WriteWholeFile(argv[2], InsertBlock(file, offset, TranslationBlock(lines, utf16, terminate)))) {
    fprintf(stderr, "zollang: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
