// End-to-end checks with compressed entries (the LZ encoder's streams): a
// solid archive whose skipped and declined entries are still decoded, so
// the entries after them come out right.
#include <gtest/gtest.h>

#include "driver_harness.h"
#include "lzenc/lz_encoder.h"
#include "ppmenc/mixed_stream.h"

using zoltest::ArchiveBuilder;
using zoltest::Bytes;
using zoltest::EntrySpec;

namespace {

using Lines = std::vector<std::string>;
using Tree = std::set<std::wstring>;

// Text that repeats itself and its neighbours, so later entries of a solid
// stream copy from earlier ones.
Bytes Text(const std::string &seed, size_t size) {
  std::string out;
  uint32_t x = 1;
  while (out.size() < size) {
    x = x * 1664525u + 1013904223u;
    out += seed + " line " + std::to_string(x % 97) + "\r\n";
  }
  out.resize(size);
  return Bytes(out.begin(), out.end());
}

EntrySpec Packed(lzenc::LzEncoder &encoder, const std::string &name, const Bytes &content,
                 bool solid) {
  Bytes packed = encoder.EncodeEntry(content, solid);
  EntrySpec e = zoltest::PackedFile(zoltest::OemName(name), packed, '3', 29, content.size(),
                                    zoltest::Crc32(content));
  if (solid) e.flags |= zoltest::kEntrySolid;
  return e;
}

// A solid archive of the named contents, the first entry starting the stream.
std::wstring PutSolid(Sandbox &box, const std::vector<std::pair<std::string, Bytes>> &entries) {
  lzenc::LzEncoder encoder;
  zoltest::MainHeaderSpec main;
  main.flags = zoltest::kMainSolid;
  ArchiveBuilder a(main);
  for (size_t i = 0; i < entries.size(); i++)
    a.AddEntry(Packed(encoder, entries[i].first, entries[i].second, i > 0));
  a.AddEnd();
  return box.Put(L"solid.zol", a.bytes);
}

}  // namespace

TEST(ExtractCompressed, SolidStreamStaysInStepOverSkippedEntries) {
  Sandbox box("lz-solid");
  box.PutInDest(L"two.txt", "keep me");
  Bytes one = Text("alpha beta gamma", 300000);
  Bytes hidden = Text("alpha hidden", 50000);
  Bytes two = Text("alpha beta delta", 120000);
  Bytes three = Text("beta gamma delta", 400000);
  std::wstring arc = PutSolid(box, {{"one.txt", one}, {"__zol_hidden.txt", hidden},
                                    {"two.txt", two}, {"three.txt", three}});

  DriverResult r = box.Run(arc, {L"--answer=N"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.lines, (Lines{"Extracting one.txt", "Skipping __zol_hidden.txt", "Extracting two.txt",
                            "Replace two.txt? N", "Skipping two.txt", "Extracting three.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"one.txt", L"two.txt", L"three.txt"}));
  EXPECT_EQ(box.DestText(L"one.txt"), std::string(one.begin(), one.end()));
  EXPECT_EQ(box.DestText(L"two.txt"), "keep me");
  EXPECT_EQ(box.DestText(L"three.txt"), std::string(three.begin(), three.end()));
}

TEST(ExtractCompressed, DamagedStreamFailsItsCheckAndIsRemoved) {
  Sandbox box("lz-damaged");
  Bytes content = Text("some text", 100000);
  lzenc::LzEncoder encoder;
  EntrySpec good = Packed(encoder, "good.txt", content, false);
  lzenc::LzEncoder encoder2;
  EntrySpec bad = Packed(encoder2, "bad.txt", content, false);
  for (size_t i = bad.data.size() / 2; i < bad.data.size(); i += 97) bad.data[i] ^= 0x5A;
  ArchiveBuilder a;
  a.AddEntry(bad);
  a.AddEntry(good);
  a.AddEnd();
  std::wstring arc = box.Put(L"damaged.zol", a.bytes);
  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.lines, (Lines{"Extracting bad.txt", "CRC failed in bad.txt", "Extracting good.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"good.txt"}));
  EXPECT_EQ(box.DestText(L"good.txt"), std::string(content.begin(), content.end()));
}

// An encrypted entry fails its check: with the encrypted-file message, unless
// a compressed entry earlier in the same solid run already passed its check,
// which proves the password right and leaves only the plain CRC message.
TEST(ExtractCompressed, EncryptedEntryMessageAfterAProvenSolidRun) {
  struct Row {
    const char *label;
    bool provenBefore;
    const char *message;
  };
  const Row rows[] = {
      {"first entry of the run", false,
       "CRC failed in the encrypted file secret.txt. Corrupt file or wrong password."},
      {"after a compressed solid entry", true, "CRC failed in secret.txt"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    Sandbox box("lz-encrypted");
    lzenc::LzEncoder encoder;
    zoltest::MainHeaderSpec main;
    main.flags = zoltest::kMainSolid;
    ArchiveBuilder a(main);
    Bytes one = Text("first", 20000);
    a.AddEntry(Packed(encoder, "one.txt", one, false));
    Lines expected = {"Extracting one.txt"};
    if (row.provenBefore) {
      Bytes two = Text("second", 20000);
      a.AddEntry(Packed(encoder, "two.txt", two, true));
      expected.push_back("Extracting two.txt");
    }
    EntrySpec secret = Packed(encoder, "secret.txt", Text("secret", 5000), true);
    secret.flags |= zoltest::kEntryEncrypted;
    secret.dataCrc = 0x0BADF00D;  // what a decryption would have had to give
    a.AddEntry(secret);
    a.AddEnd();
    std::wstring arc = box.Put(L"enc.zol", a.bytes);
    DriverResult r = box.Run(arc, {L"--password=pw"});
    expected.push_back("Extracting secret.txt");
    expected.push_back(row.message);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.lines, expected);
  }
}

// A PPM-coded entry between two LZ entries of a solid run: the decoder
// switches models and the entries on both sides come out whole.
TEST(ExtractCompressed, PpmEntryBetweenLzEntries) {
  Sandbox box("ppm");
  Bytes before = Text("before", 40000);
  Bytes middle = Text("middle ppm", 60000);  // ASCII: no escape byte to double
  Bytes after = Text("after", 40000);
  lzenc::LzEncoder encoder;
  zoltest::MainHeaderSpec main;
  main.flags = zoltest::kMainSolid;
  ArchiveBuilder a(main);
  a.AddEntry(Packed(encoder, "before.txt", before, false));
  PpmEncoder ppm(nullptr);
  MixedStreamWriter w(&ppm);
  ASSERT_TRUE(w.PpmBlockStart(true, 6, 4));
  for (uint8_t b : middle) ASSERT_TRUE(ppm.EncodeSymbol(b));
  ASSERT_TRUE(ppm.EndEntry());
  a.AddEntry(zoltest::PackedFile(zoltest::OemName("middle.txt"), w.Take(), '5', 29,
                                 middle.size(), zoltest::Crc32(middle)));
  // A fresh LZ stream after the PPM entry: it starts a new block, not solid.
  lzenc::LzEncoder second;
  a.AddEntry(Packed(second, "after.txt", after, false));
  a.AddEnd();
  std::wstring arc = box.Put(L"ppm.zol", a.bytes);

  DriverResult r = box.Run(arc);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.lines, (Lines{"Extracting before.txt", "Extracting middle.txt", "Extracting after.txt"}));
  EXPECT_EQ(box.DestText(L"before.txt"), std::string(before.begin(), before.end()));
  EXPECT_EQ(box.DestText(L"middle.txt"), std::string(middle.begin(), middle.end()));
  EXPECT_EQ(box.DestText(L"after.txt"), std::string(after.begin(), after.end()));
}

// An entry in the middle of a solid stream whose output cannot be created
// (another program holds the old file open without sharing): it is reported,
// decoded without output, and the entries after it still come out right.
TEST(ExtractCompressed, SolidStreamStaysInStepOverAnOutputThatCannotBeCreated) {
  Sandbox box("lz-solid-held");
  box.PutInDest(L"two.txt", "keep me");
  Bytes one = Text("alpha beta gamma", 200000);
  Bytes two = Text("alpha beta delta", 120000);
  Bytes three = Text("beta gamma delta", 300000);
  std::wstring arc = PutSolid(box, {{"one.txt", one}, {"two.txt", two}, {"three.txt", three}});

  HANDLE held = CreateFileW((box.dest + L"two.txt").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DriverResult r = box.Run(arc, {L"--answer=Y"});
  CloseHandle(held);
  EXPECT_EQ(r.exitCode, 9);
  EXPECT_EQ(r.lines, (Lines{"Extracting one.txt", "Extracting two.txt", "Replace two.txt? Y",
                            "Cannot create two.txt", "Skipping two.txt", "Extracting three.txt"}));
  EXPECT_EQ(box.DestTree(), (Tree{L"one.txt", L"two.txt", L"three.txt"}));
  EXPECT_EQ(box.DestText(L"two.txt"), "keep me");
  EXPECT_EQ(box.DestText(L"three.txt"), std::string(three.begin(), three.end()));
}
