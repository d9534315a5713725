// Test archive writer: block encoders, the archive builder, self-extracting
// assembly and deliberate damage. See archive_writer.h for the API.
//
// Each header is laid out field by field as the block format describes it;
// the header check (low 16 bits of the inverted CRC-32 from offset 2) is
// computed last, over the bytes the format says it covers.
#include "writer/archive_writer.h"

#include <stdio.h>

namespace zoltest {

namespace {

void Put8(Bytes &b, uint8_t v) { b.push_back(v); }
// Little-endian writers: Put16(0x1234) appends 0x34, then 0x12.
void Put16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

// Writes the common header's check, type, flags and size into b[0..7).
void FinishCommon(Bytes &b, uint8_t type, uint16_t flags, std::optional<uint16_t> sizeOverride,
                  size_t crcEnd, bool badCrc) {
  // The first two bytes stay zero until the check is computed last, so the check covers the type,
  // flags and size written here, a size override included.
  b[2] = type;
  b[3] = uint8_t(flags);
  b[4] = uint8_t(flags >> 8);
  // The size defaults to the whole buffer at this point, so callers that append data afterwards
  // leave that data out of the size.
  uint16_t size = sizeOverride ? *sizeOverride : uint16_t(b.size());
  b[5] = uint8_t(size);
  b[6] = uint8_t(size >> 8);
  // crcEnd is clamped to the buffer; the check is the low 16 bits of Crc32 over bytes 2 up to
  // crcEnd, and badCrc flips 0x5A5A so it can never match.
  if (crcEnd > b.size()) crcEnd = b.size();
  uint16_t crc = uint16_t(Crc32(b.data() + 2, crcEnd - 2));
  if (badCrc) crc ^= 0x5A5A;
  b[0] = uint8_t(crc);
  b[1] = uint8_t(crc >> 8);
}

}  // namespace

Bytes Marker() { return Bytes{'Z', 'o', 'l', '!', 0x1A, 0x07, 0x00}; }

// The table is built on first use from the reflected polynomial 0xEDB88320; previous lets a CRC be
// continued, since its final inversion is undone at the start.
uint32_t Crc32(const uint8_t *data, size_t size, uint32_t previous) {
  static uint32_t table[256];
  static bool built = false;
  if (!built) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      table[i] = c;
    }
    built = true;
  }
  uint32_t c = ~previous;
  for (size_t i = 0; i < size; i++) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

// Packs year - 1980 into bits 25-31, month into 21-24, day into 16-20, hour into 11-15, minute
// into 5-10 and seconds / 2 into 0-4, so an odd second rounds down.
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
  return (uint32_t(year - 1980) << 25) | (uint32_t(month) << 21) | (uint32_t(day) << 16) |
         (uint32_t(hour) << 11) | (uint32_t(minute) << 5) | uint32_t(second / 2);
}

// ---- headers ----

Bytes EncodeMainHeader(const MainHeaderSpec &spec) {
  // Seven zero bytes hold the common header until FinishCommon fills them.
  Bytes h(7, 0);
  Put16(h, spec.signaturePosHigh);
  Put32(h, spec.signaturePos);
  size_t crcEnd;
  if (spec.flags & kMainOldComment) {
    // Only the first 13 bytes are the main header proper; the embedded
    // comment block follows inside it.
    crcEnd = 13;
    Append(h, spec.embeddedComment);
  } else {
    if (spec.flags & kMainEncryptVersion) Put8(h, spec.encryptionVersion);
    crcEnd = h.size();
  }
  Append(h, spec.extra);
  // The extra bytes are covered by the check, except when the old comment flag limits the check to
  // 13 bytes.
  if (!(spec.flags & kMainOldComment)) crcEnd = h.size();
  FinishCommon(h, kBlockMain, spec.flags, spec.headerSize, crcEnd, spec.badCrc);
  return h;
}

Bytes OldCommentBlock(const std::string &text) {
  // Common header, unpacked size, version 15, method '0' and the low 16 bits of the text's CRC;
  // the check stops before the text.
  Bytes h(7, 0);
  Put16(h, uint16_t(text.size()));  // unpacked size
  Put8(h, 15);                        // version
  Put8(h, '0');                       // method
  Put16(h, uint16_t(Crc32(reinterpret_cast<const uint8_t *>(text.data()), text.size())));
  size_t crcEnd = h.size();
  h.insert(h.end(), text.begin(), text.end());
  FinishCommon(h, kBlockOldComment, 0, std::nullopt, crcEnd, false);
  return h;
}

Bytes EncodeEntryHeader(const EntrySpec &spec) {
  uint64_t packed = spec.packedSize ? *spec.packedSize : spec.data.size();
  uint64_t unpacked = spec.unpackedSize ? *spec.unpackedSize : spec.data.size();
  // Either size above 32 bits forces the large flag, whose high halves follow the attributes.
  bool large = spec.large || (packed >> 32) != 0 || (unpacked >> 32) != 0;
  bool anyTime = spec.extTime;
  for (const ExtendedTime &t : spec.times) anyTime = anyTime || t.present;

  // Derived flags are ORed into spec.flags, so they can be added to a spec's own flags but never
  // turned off.
  uint16_t flags = spec.flags;
  if (large) flags |= kEntryLarge;
  if (spec.name.unicode) flags |= kEntryUnicode;
  if (spec.salt) flags |= kEntrySalt;
  if (anyTime) flags |= kEntryExtTime;

  Bytes h(7, 0);
  Put32(h, uint32_t(packed));                               // 7  packSizeLow
  Put32(h, uint32_t(unpacked));                             // 11 unpSizeLow
  Put8(h, spec.hostSystem);                                 // 15
  Put32(h, spec.dataCrc ? *spec.dataCrc : Crc32(spec.data)); // 16
  Put32(h, spec.dosTime);                                   // 20
  Put8(h, spec.unpackVersion);                              // 24
  Put8(h, spec.method);                                     // 25
  Put16(h, spec.nameLength ? *spec.nameLength : uint16_t(spec.name.bytes.size()));  // 26
  Put32(h, spec.attributes);                                // 28
  if (large) {
    Put32(h, uint32_t(packed >> 32));                       // 32 packSizeHigh
    Put32(h, uint32_t(unpacked >> 32));                     // 36 unpSizeHigh
  }
  Append(h, spec.name.bytes);
  Append(h, spec.serviceData);
  if (spec.salt) h.insert(h.end(), spec.saltBytes, spec.saltBytes + 8);
  if (anyTime) {
    uint16_t ext = spec.extFlagsExtra;
    for (int k = 0; k < 4; k++) {
      const ExtendedTime &t = spec.times[k];
      if (!t.present) continue;
      // Each present time gets a nibble: 0x8 for present, 0x4 to add a second, and the precision
      // in the low two bits; time 0 sits in bits 12-15 and time 3 in bits 0-3, so time 1 with
      // precision 3 and the added second gives 0x0F00.
      uint16_t group = uint16_t(0x8 | (t.addSecond ? 0x4 : 0) | (t.precision & 3));
      ext |= uint16_t(group << (12 - 4 * k));
    }
    Put16(h, ext);
    for (int k = 0; k < 4; k++) {
      const ExtendedTime &t = spec.times[k];
      if (!t.present) continue;
      // Time 0 stores no DOS time of its own; times 1-3 do.
      if (k >= 1) Put32(h, t.dosTime);
      int n = t.precision & 3;
      // The n stored bytes are the most significant bytes of the 24-bit count,
      // least significant of them first.
      for (int j = 0; j < n; j++) Put8(h, uint8_t(t.subSecond >> (8 * (3 - n) + 8 * j)));
    }
  }
  size_t fieldsEnd = h.size();
  Append(h, spec.trailing);
  // The partial-check flag leaves the trailing bytes outside the check.
  size_t crcEnd = (flags & kEntryPartialCrc) ? fieldsEnd : h.size();
  FinishCommon(h, spec.blockType, flags, spec.headerSize, crcEnd, spec.badCrc);
  return h;
}

Bytes EncodeEntry(const EntrySpec &spec) {
  // Data follows the header directly, and the header's size does not count it.
  Bytes b = EncodeEntryHeader(spec);
  Append(b, spec.data);
  return b;
}

Bytes EncodeEnd(const EndSpec &spec) {
  Bytes h(7, 0);
  // Each optional field is present only when its flag is set, archive CRC before volume index.
  if (spec.flags & kEndArchiveCrc) Put32(h, spec.archiveCrc);
  if (spec.flags & kEndVolumeIndex) Put16(h, spec.volumeIndex);
  FinishCommon(h, kBlockEnd, spec.flags, std::nullopt, h.size(), spec.badCrc);
  return h;
}

Bytes EncodeOther(const OtherBlockSpec &spec) {
  Bytes h(7, 0);
  // The check and size are set before the data is appended, so both cover only the size field and
  // the body.
  if (spec.flags & kOtherHasData) Put32(h, spec.dataSize ? *spec.dataSize : uint32_t(spec.data.size()));
  Append(h, spec.body);
  FinishCommon(h, spec.blockType, spec.flags, spec.headerSize, h.size(), spec.badCrc);
  Append(h, spec.data);
  return h;
}

// ---- entry shortcuts ----

EntrySpec StoredFile(const NameField &name, const Bytes &content) {
  EntrySpec e;
  e.name = name;
  e.data = content;
  e.method = '0';
  e.unpackVersion = 29;
  return e;
}

EntrySpec StoredFile(const std::string &oemName, const std::string &content) {
  return StoredFile(OemName(oemName), Bytes(content.begin(), content.end()));
}

EntrySpec PackedFile(const NameField &name, const Bytes &packed, uint8_t method,
                     uint8_t unpackVersion, uint64_t unpackedSize, uint32_t unpackedCrc) {
  EntrySpec e;
  e.name = name;
  e.data = packed;
  e.method = method;
  e.unpackVersion = unpackVersion;
  // Packed data differs from the output, so the unpacked size and CRC are given here rather than
  // derived from data.
  e.unpackedSize = unpackedSize;
  e.dataCrc = unpackedCrc;
  return e;
}

EntrySpec Directory(const std::string &oemName) {
  EntrySpec e;
  e.name = OemName(oemName);
  e.flags = kEntryDirectory;
  e.attributes = 0x10;
  e.dataCrc = 0;
  return e;
}

Bytes Utf16LeBytes(const std::u16string &text) {
  Bytes b;
  // Two bytes per UTF-16 code unit, low byte first, with no terminator or byte-order mark.
  for (char16_t c : text) Put16(b, uint16_t(c));
  return b;
}

EntrySpec StoredComment(const std::string &ansiText) {
  EntrySpec e = StoredFile("CMT", ansiText);
  e.blockType = kBlockService;
  // A service block named CMT; attributes 0 mark ANSI text and 1 marks UTF-16, as PackedComment
  // shows.
  e.attributes = 0;
  return e;
}

EntrySpec StoredCommentUtf16(const std::u16string &text) {
  EntrySpec e = StoredFile(OemName("CMT"), Utf16LeBytes(text));
  e.blockType = kBlockService;
  e.attributes = 1;
  return e;
}

EntrySpec PackedComment(const Bytes &packed, uint8_t method, uint8_t unpackVersion,
                        uint32_t unpackedSize, uint32_t unpackedCrc, bool utf16) {
  EntrySpec e = PackedFile(OemName("CMT"), packed, method, unpackVersion, unpackedSize, unpackedCrc);
  e.blockType = kBlockService;
  e.attributes = utf16 ? 1 : 0;
  return e;
}

// ---- whole archives ----

ArchiveBuilder::ArchiveBuilder() : ArchiveBuilder(MainHeaderSpec()) {}

ArchiveBuilder::ArchiveBuilder(const MainHeaderSpec &main, bool withMarker) {
  // The main header is always the first entry in blocks, at offset 0 or just after the 7-byte
  // marker.
  if (withMarker) bytes = Marker();
  Bytes h = EncodeMainHeader(main);
  blocks.push_back(Block{kBlockMain, bytes.size(), h.size(), 0});
  Append(bytes, h);
}

size_t ArchiveBuilder::AddEntry(const EntrySpec &spec) {
  Bytes h = EncodeEntryHeader(spec);
  // Each Block records the type, the offset in bytes, the header length and the data length; the
  // returned index points into blocks.
  blocks.push_back(Block{spec.blockType, bytes.size(), h.size(), spec.data.size()});
  Append(bytes, h);
  Append(bytes, spec.data);
  return blocks.size() - 1;
}

size_t ArchiveBuilder::AddEnd(const EndSpec &spec) {
  Bytes h = EncodeEnd(spec);
  blocks.push_back(Block{kBlockEnd, bytes.size(), h.size(), 0});
  Append(bytes, h);
  return blocks.size() - 1;
}

size_t ArchiveBuilder::AddOther(const OtherBlockSpec &spec) {
  Bytes b = EncodeOther(spec);
  // The header length is what EncodeOther wrote before the data.
  size_t header = b.size() - spec.data.size();
  blocks.push_back(Block{spec.blockType, bytes.size(), header, spec.data.size()});
  Append(bytes, b);
  return blocks.size() - 1;
}

size_t ArchiveBuilder::AddRaw(const Bytes &raw) {
  // Raw bytes are recorded as type 0 with no header, all of them counted as data.
  blocks.push_back(Block{0, bytes.size(), 0, raw.size()});
  Append(bytes, raw);
  return blocks.size() - 1;
}

// ---- self-extracting files and damage ----

Bytes SelfExtracting(const Bytes &module, const Bytes &archive) {
  Bytes b = module;
  Append(b, archive);
  return b;
}

Bytes AtOffset(const Bytes &archive, size_t markerOffset, uint8_t fill) {
  // The fill bytes come first, so an archive that starts with its marker has it at markerOffset.
  Bytes b(markerOffset, fill);
  Append(b, archive);
  return b;
}

Bytes Cut(const Bytes &archive, size_t length) {
  // A length beyond the archive keeps the archive whole.
  return Bytes(archive.begin(), archive.begin() + (length < archive.size() ? length : archive.size()));
}

Bytes WithStray(const Bytes &archive, const Bytes &stray) {
  Bytes b = archive;
  Append(b, stray);
  return b;
}

Bytes Corrupt(const Bytes &archive, size_t offset, uint8_t xorMask) {
  Bytes b = archive;
  // An offset past the end leaves the copy unchanged.
  if (offset < b.size()) b[offset] ^= xorMask;
  return b;
}

void PutLe(Bytes &b, size_t offset, uint64_t value, int width) {
  // Writes width bytes, little-endian; bytes that would fall past the end are dropped, and the
  // buffer never grows.
  for (int i = 0; i < width && offset + i < b.size(); i++) b[offset + i] = uint8_t(value >> (8 * i));
}

void FixHeaderCrc(Bytes &b, size_t headerStart, size_t crcEnd) {
  // crcEnd counts from headerStart, as in FinishCommon, so a patched header can have its check
  // restored.
  uint16_t crc = uint16_t(Crc32(b.data() + headerStart + 2, crcEnd - 2));
  b[headerStart] = uint8_t(crc);
  b[headerStart + 1] = uint8_t(crc >> 8);
}

bool ReadWholeFile(const std::string &path, Bytes &out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // out is cleared only after the open succeeds; on a read error it keeps what was read and false
  // is returned.
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

bool WriteWholeFile(const std::string &path, const Bytes &data) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // Empty data still creates an empty file, and a failed close also makes the result false.
  bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

}  // namespace zoltest
