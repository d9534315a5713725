// Writes small valid archives for mutating their block headers: stored and
// packed files, folders, both Unicode name forms, extended times with salt,
// large sizes, a solid pair, comments (stored, packed, UTF-16, old embedded
// form), blocks of other types with data, service blocks with service data.
//
//   make_header_seeds DIR
//
// For each archive NAME.zol it writes NAME.blocks, one line per block:
// "TYPE START HEADERSIZE DATASIZE" (decimal), and NAME.files, one line per
// stored entry: "HEXCRC SIZE NAME", the bytes a successful extraction must
// produce. The mutation driver (tests/fuzz/header_mutate.py) reads both.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "lzenc/lz_encoder.h"
#include "writer/archive_writer.h"

using namespace zoltest;

namespace {

struct Seed {
  std::string name;
  ArchiveBuilder archive;
  std::vector<std::pair<std::string, Bytes>> files;
};

Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes Text(size_t size, uint32_t seed) {
  Bytes b;
  const char *words[] = {"alpha ", "beta ", "gamma ", "delta\r\n", "eps "};
  uint32_t x = seed;
  while (b.size() < size) {
    x = x * 1103515245u + 12345u;
    const char *w = words[(x >> 16) % 5];
    b.insert(b.end(), w, w + strlen(w));
  }
  b.resize(size);
  return b;
}

EntrySpec Packed(lzenc::LzEncoder &enc, const NameField &name, const Bytes &data, bool solid) {
  Bytes packed = enc.EncodeEntry(data, solid);
  EntrySpec e = PackedFile(name, packed, '3', 29, data.size(), Crc32(data));
  if (solid) e.flags |= kEntrySolid;
  return e;
}

const char *kScript = "Title=Header test\r\nPath=hdr\r\nOverwrite=1\r\n";

void Save(const std::string &dir, Seed &s) {
  WriteWholeFile(dir + "/" + s.name + ".zol", s.archive.bytes);
  FILE *f = fopen((dir + "/" + s.name + ".blocks").c_str(), "w");
  for (auto &b : s.archive.blocks)
    fprintf(f, "%u %zu %zu %zu\n", b.type, b.start, b.headerSize, b.dataSize);
  fclose(f);
  f = fopen((dir + "/" + s.name + ".files").c_str(), "w");
  for (auto &e : s.files) fprintf(f, "%08x %zu %s\n", Crc32(e.second), e.second.size(), e.first.c_str());
  fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::string dir = argv[1];
  std::vector<Seed> seeds;

  {  // stored files, a folder, a stored ANSI comment, end block
    Seed s{"stored"};
    s.archive.AddEntry(StoredComment(kScript));
    s.archive.AddEntry(Directory("docs"));
    Bytes a = B("hello world\r\n"), b = Text(300, 1);
    s.archive.AddEntry(StoredFile("readme.txt", std::string(a.begin(), a.end())));
    s.archive.AddEntry(StoredFile("docs\\guide.txt", std::string(b.begin(), b.end())));
    s.archive.AddEnd();
    s.files = {{"readme.txt", a}, {"docs/guide.txt", b}};
    seeds.push_back(std::move(s));
  }
  {  // packed files and a packed UTF-16 comment
    Seed s{"packed"};
    lzenc::LzEncoder enc;
    std::u16string script(kScript, kScript + strlen(kScript));
    Bytes text = Utf16LeBytes(script);
    lzenc::LzEncoder cenc;
    Bytes ctext = cenc.EncodeEntry(text, false);
    s.archive.AddEntry(PackedComment(ctext, '3', 29, uint32_t(text.size()), Crc32(text), true));
    Bytes a = Text(2000, 2), b = Text(5000, 3);
    s.archive.AddEntry(Packed(enc, OemName("one.txt"), a, false));
    lzenc::LzEncoder enc2;
    s.archive.AddEntry(Packed(enc2, OemName("sub/two.txt"), b, false));
    s.archive.AddEnd();
    s.files = {{"one.txt", a}, {"sub/two.txt", b}};
    seeds.push_back(std::move(s));
  }
  {  // Unicode names: UTF-8 form and packed form
    Seed s{"unicode"};
    s.archive.AddEntry(StoredComment(kScript));
    Bytes a = B("utf8 name\r\n"), b = B("packed name\r\n");
    std::u16string w1 = u"\u0436\u0443\u043a.txt";
    std::u16string w2 = u"caf\u00e9_\u0444\u0430\u0439\u043b.txt";
    s.archive.AddEntry(StoredFile(Utf8Name(w1), a));
    std::string narrow = "caf\x82_???.txt";
    s.archive.AddEntry(StoredFile(PackedName(narrow, PackUnicodeName(narrow, w2)), b));
    s.archive.AddEnd();
    s.files = {{ToUtf8(w1), a}, {ToUtf8(w2), b}};
    seeds.push_back(std::move(s));
  }
  {  // extended times with precision, salt, large sizes, version suffix
    Seed s{"times"};
    s.archive.AddEntry(StoredComment(kScript));
    Bytes a = Text(100, 4), b = Text(77, 5);
    EntrySpec e = StoredFile("timed.txt", std::string(a.begin(), a.end()));
    e.times[0] = {true, true, 3, 0x3C5986, 0};
    e.times[1] = {true, false, 1, 0x120000, 0x4A2B3C4D};
    e.times[2] = {true, true, 2, 0x456700, 0x4B2B3C4D};
    e.times[3] = {true, false, 0, 0, 0x4C2B3C4D};
    e.salt = true;
    s.archive.AddEntry(e);
    EntrySpec l = StoredFile("large.bin", std::string(b.begin(), b.end()));
    l.large = true;
    l.times[0] = {true, false, 2, 0x7F7F00, 0};
    s.archive.AddEntry(l);
    s.archive.AddEnd(EndSpec{kEndArchiveCrc | kEndVolumeIndex, 0x12345678, 3});
    s.files = {{"timed.txt", a}, {"large.bin", b}};
    seeds.push_back(std::move(s));
  }
  {  // solid pair
    MainHeaderSpec m;
    m.flags = kMainSolid;
    Seed s{"solid", ArchiveBuilder(m)};
    s.archive.AddEntry(StoredComment(kScript));
    lzenc::LzEncoder enc;
    Bytes a = Text(3000, 6), b = Text(3000, 6);
    b[100] = 'X';
    s.archive.AddEntry(Packed(enc, OemName("first.txt"), a, false));
    s.archive.AddEntry(Packed(enc, OemName("second.txt"), b, true));
    s.archive.AddEnd();
    s.files = {{"first.txt", a}, {"second.txt", b}};
    seeds.push_back(std::move(s));
  }
  {  // other blocks with data, service blocks with service data, encrypt version
    MainHeaderSpec m;
    m.flags = kMainEncryptVersion;
    m.encryptionVersion = 29;
    Seed s{"other", ArchiveBuilder(m)};
    EntrySpec sv = StoredComment(kScript);
    sv.serviceData = B("SVCDATA!");
    s.archive.AddEntry(sv);
    EntrySpec x;
    x.blockType = kBlockService;
    x.name = OemName("XYZ");
    x.data = B("some service payload");
    x.serviceData = B("abcd");
    x.salt = true;
    s.archive.AddEntry(x);
    OtherBlockSpec o;
    o.blockType = 0x78;
    o.flags = kOtherHasData;
    o.body = B("body");
    o.data = B("0123456789");
    s.archive.AddOther(o);
    OtherBlockSpec o2;
    o2.blockType = 0x77;
    o2.body = B("xx");
    s.archive.AddOther(o2);
    Bytes a = Text(500, 7);
    s.archive.AddEntry(StoredFile("after.txt", std::string(a.begin(), a.end())));
    s.archive.AddEnd();
    s.files = {{"after.txt", a}};
    seeds.push_back(std::move(s));
  }
  {  // the old comment form embedded in the main header
    MainHeaderSpec m;
    m.flags = kMainOldComment;
    m.embeddedComment = OldCommentBlock("old comment");
    Seed s{"oldcmt", ArchiveBuilder(m)};
    Bytes a = B("x");
    s.archive.AddEntry(StoredFile("x.txt", "x"));
    s.archive.AddEnd();
    s.files = {{"x.txt", a}};
    seeds.push_back(std::move(s));
  }
  {  // packed comment, stored ANSI, partial header check
    Seed s{"partial"};
    Bytes text = B(kScript);
    lzenc::LzEncoder cenc;
    Bytes ctext = cenc.EncodeEntry(text, false);
    EntrySpec c = PackedComment(ctext, '3', 29, uint32_t(text.size()), Crc32(text), false);
    c.flags |= kEntryPartialCrc;
    s.archive.AddEntry(c);
    Bytes a = Text(64, 8);
    EntrySpec e = StoredFile("p.txt", std::string(a.begin(), a.end()));
    e.flags |= kEntryPartialCrc;
    e.trailing = B("zz");
    s.archive.AddEntry(e);
    s.archive.AddEnd();
    s.files = {{"p.txt", a}};
    seeds.push_back(std::move(s));
  }
  {  // long names near the buffer sizes: narrow, UTF-8 and packed
    Seed s{"longnames"};
    Bytes a = B("long\r\n");
    std::string narrow = "d\\" + std::string(1030, 'n') + ".txt";
    s.archive.AddEntry(StoredFile(narrow, "long\r\n"));
    std::u16string wide = u"w\\";
    for (int i = 0; i < 1030; i++) wide += char16_t(0x0430 + i % 32);
    s.archive.AddEntry(StoredFile(Utf8Name(wide), a));
    std::string packedNarrow(1100, 'p');
    std::u16string packedWide(packedNarrow.begin(), packedNarrow.end());
    packedWide[3] = 0x0444;
    s.archive.AddEntry(StoredFile(PackedName(packedNarrow, PackUnicodeName(packedNarrow, packedWide)), a));
    EntrySpec huge = StoredFile(std::string(5000, 'h'), "long\r\n");
    huge.times[0] = {true, true, 3, 0x3C5986, 0};
    s.archive.AddEntry(huge);
    s.archive.AddEnd();
    s.files = {{"long", a}};
    seeds.push_back(std::move(s));
  }
  for (auto &s : seeds) Save(dir, s);
  return 0;
}
