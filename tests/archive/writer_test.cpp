// The test archive writer against hand-built bytes of the block format, so a
// fault in the writer cannot hide a matching fault in the reader.
#include <gtest/gtest.h>

#include "core/crc32.h"
#include "writer/archive_writer.h"

using namespace zoltest;

namespace {

// Reads a little-endian value from b starting at byte at, low byte first; for example the bytes
// 0x08, 0x02 read as 0x0208. The caller keeps at + 1 (Le16) or at + 3 (Le32) inside b.
uint16_t Le16(const Bytes &b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t Le32(const Bytes &b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}
// Header check computed with the product's CRC, a second implementation.
uint16_t Check(const Bytes &b, size_t start, size_t end) {
  // Skips the first two bytes after start, because they hold the check itself, and keeps the low
  // 16 bits of the finished CRC. For the 13-byte main header it covers bytes 2 to 12, which is 11
  // bytes.
  return uint16_t(~Crc32Update(0xFFFFFFFF, b.data() + start + 2, uint32_t(end - start - 2)));
}

// The marker is 7 bytes, so the first block begins at offset 7. The default main header is 13
// bytes, and its 16-bit size field at offset 5 says so.
TEST(ArchiveWriter, MarkerAndMainHeader) {
  EXPECT_EQ(Marker(), (Bytes{0x5A, 0x6F, 0x6C, 0x21, 0x1A, 0x07, 0x00}));
  Bytes m = EncodeMainHeader(MainHeaderSpec());
  ASSERT_EQ(m.size(), 13u);
  EXPECT_EQ(m[2], 0x73);
  EXPECT_EQ(Le16(m, 5), 13);
  EXPECT_EQ(Le16(m, 0), Check(m, 0, 13));

  MainHeaderSpec v;
  // The two flag constants OR together into the flags word 0x0208 at offset 3. They also add a
  // 14th byte that holds encryptionVersion.
  v.flags = kMainEncryptVersion | kMainSolid;
  v.encryptionVersion = 36;
  Bytes mv = EncodeMainHeader(v);
  ASSERT_EQ(mv.size(), 14u);
  EXPECT_EQ(mv[13], 36);
  EXPECT_EQ(Le16(mv, 3), 0x0208);

  MainHeaderSpec old;
  old.flags = kMainOldComment;
  old.embeddedComment = OldCommentBlock("hi");
  Bytes mo = EncodeMainHeader(old);
  // The embedded comment block is 13 header bytes plus the 2 text bytes, and it follows the
  // 13-byte main header. The size field at offset 5 counts the embedded block, while the check
  // does not.
  ASSERT_EQ(mo.size(), 13u + 13u + 2u);
  EXPECT_EQ(Le16(mo, 5), mo.size());
  EXPECT_EQ(Le16(mo, 0), Check(mo, 0, 13));  // the check covers 13 bytes only
  // Offset 15 is byte 2 of the embedded block, the same place where the main header and entry
  // headers keep their fixed per-kind value.
  EXPECT_EQ(mo[13 + 2], 0x75);
}

TEST(ArchiveWriter, FileHeaderFields) {
  EntrySpec e = StoredFile("a.txt", "hello");
  e.hostSystem = 3;
  e.attributes = 0x81A4;
  Bytes h = EncodeEntryHeader(e);
  // A stored entry has 32 fixed bytes and then the name. For "a.txt" the name is 5 bytes, its
  // length is at offset 26 and it starts at offset 32. Offset 16 holds the CRC of the file data.
  ASSERT_EQ(h.size(), 32u + 5u);
  EXPECT_EQ(h[2], 0x74);
  EXPECT_EQ(Le16(h, 3), 0);
  EXPECT_EQ(Le32(h, 7), 5u);             // packSizeLow
  EXPECT_EQ(Le32(h, 11), 5u);            // unpSizeLow
  EXPECT_EQ(h[15], 3);                   // hostSystem
  EXPECT_EQ(Le32(h, 16), ~Crc32Update(0xFFFFFFFF, "hello", 5));
  EXPECT_EQ(h[25], '0');
  EXPECT_EQ(Le16(h, 26), 5);
  EXPECT_EQ(Le32(h, 28), 0x81A4u);
  EXPECT_EQ(std::string(h.begin() + 32, h.end()), "a.txt");
  EXPECT_EQ(Le16(h, 0), Check(h, 0, h.size()));

  // 0x123456789 does not fit in 32 bits. The writer sets kEntryLarge and keeps the low word
  // 0x23456789 at offset 11. It inserts two high dwords at offsets 32 and 36, so the name moves to
  // 40 and the size field becomes 45.
  e.unpackedSize = 0x123456789ull;
  Bytes l = EncodeEntryHeader(e);
  EXPECT_EQ(Le16(l, 3), kEntryLarge);
  EXPECT_EQ(Le32(l, 11), 0x23456789u);
  EXPECT_EQ(Le32(l, 32), 0u);            // packSizeHigh
  EXPECT_EQ(Le32(l, 36), 1u);            // unpSizeHigh
  EXPECT_EQ(Le16(l, 5), 40u + 5u);
}

TEST(ArchiveWriter, PartialCheckLeavesTrailingBytesOut) {
  EntrySpec e = StoredFile("x", "");
  // With the partial-check flag, the 3 trailing bytes go after the name but outside the check, so
  // the check range ends at size - 3.
  e.flags = kEntryPartialCrc;
  e.trailing = Bytes{9, 9, 9};
  Bytes h = EncodeEntryHeader(e);
  EXPECT_EQ(Le16(h, 0), Check(h, 0, h.size() - 3));
}

TEST(ArchiveWriter, ExtendedTimes) {
  EntrySpec e = StoredFile("t", "");
  e.times[0] = ExtendedTime{true, true, 3, 0x3C5986, 0};
  e.times[2] = ExtendedTime{true, false, 1, 0x120000, 0x11223344};
  Bytes h = EncodeEntryHeader(e);
  EXPECT_EQ(Le16(h, 3), kEntryExtTime);
  // The name "t" is 1 byte, so the extended-time field starts right after it at 33.
  size_t at = 32 + 1;
  EXPECT_EQ(Le16(h, at), 0xF090);        // groups: modified F, created 0, accessed 9
  // Modified, with count 3, writes the 3 bytes of 0x3C5986 lowest first. Accessed writes its
  // 4-byte value, then count 1 keeps only the top byte 0x12 of 0x120000. The total is 2 + 3 + 4 +
  // 1 = 10 bytes.
  EXPECT_EQ(h[at + 2], 0x86);
  EXPECT_EQ(h[at + 3], 0x59);
  EXPECT_EQ(h[at + 4], 0x3C);
  EXPECT_EQ(Le32(h, at + 5), 0x11223344u);
  EXPECT_EQ(h[at + 9], 0x12);
  EXPECT_EQ(h.size(), at + 10);
}

TEST(ArchiveWriter, PackedNameOpcodes) {
  // highByte 4, opcode byte 0x40 (1,0,0,0), operand 0x30 -> U+0430.
  EXPECT_EQ(PackedNameBuilder(0x04).High(0x30).Build(), (Bytes{0x04, 0x40, 0x30}));
  EXPECT_EQ(PackedNameBuilder(0).Low('a').Full(0x1234).CopyNarrow(3).CopyNarrowCorrected(4, 7)
                .Low('z').Build(),
            (Bytes{0x00, 0x2F, 'a', 0x34, 0x12, 0x01, 0x82, 0x07, 0x00, 'z'}));
  // The packed name is laid out as the narrow name, a 0 separator, then the packed bytes, and the
  // field is marked unicode.
  NameField n = PackedName("ab", Bytes{1, 2});
  EXPECT_EQ(n.bytes, (Bytes{'a', 'b', 0, 1, 2}));
  EXPECT_TRUE(n.unicode);
  // Each UTF-16 unit is encoded as UTF-8: U+00E9 takes two bytes and U+4E2D takes three.
  EXPECT_EQ(Utf8Name(u"\u00e9\u4e2d").bytes, (Bytes{0xC3, 0xA9, 0xE4, 0xB8, 0xAD}));
}

TEST(ArchiveWriter, OtherAndEndBlocks) {
  OtherBlockSpec o;
  o.flags = kOtherHasData;
  o.data = Bytes(100, 0xAB);
  Bytes b = EncodeOther(o);
  // With kOtherHasData the header grows to 11 bytes, with a 4-byte data size at offset 7. The 100
  // data bytes follow, for 111 in all.
  EXPECT_EQ(Le16(b, 5), 11);
  EXPECT_EQ(Le32(b, 7), 100u);
  EXPECT_EQ(b.size(), 111u);

  EndSpec end;
  end.flags = kEndArchiveCrc | kEndVolumeIndex;
  end.archiveCrc = 0xDEADBEEF;
  end.volumeIndex = 3;
  Bytes e = EncodeEnd(end);
  // The end block is 7 base bytes, plus 4 for the archive CRC, plus 2 for the volume index.
  ASSERT_EQ(e.size(), 13u);
  EXPECT_EQ(Le32(e, 7), 0xDEADBEEFu);
  EXPECT_EQ(Le16(e, 11), 3);
}

TEST(ArchiveWriter, BuilderPositionsAndPlacement) {
  ArchiveBuilder a;
  size_t f = a.AddEntry(StoredFile("f", "data"));
  a.AddEnd();
  // Block 0 is the 13-byte block at 7, right after the marker, so the entry starts at 20. Its
  // header is 32 + 1 name byte = 33, so its data begins at 53.
  EXPECT_EQ(a.blocks[0].start, 7u);
  EXPECT_EQ(a.blocks[f].start, 20u);
  EXPECT_EQ(a.DataStart(f), 20u + 33u);
  // AtOffset returns the archive with 1000 bytes in front of it, so the marker is found at 1000.
  Bytes placed = AtOffset(a.bytes, 1000);
  EXPECT_EQ(Bytes(placed.begin() + 1000, placed.begin() + 1007), Marker());
}

}  // namespace
