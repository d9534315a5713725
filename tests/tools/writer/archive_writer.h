// Test archive writer: builds Zol archives byte by byte for the reader, the
// decoders and the extraction tests, and damages them on purpose.
//
// Written from the block-format description alone; it shares no code with the
// reader (it even keeps its own CRC-32). Portable C++, no Windows headers, so
// the native fuzz build can make its corpus with it too.
//
// Usage:
//   zoltest::ArchiveBuilder a;                       // marker + default main header
//   a.AddEntry(zoltest::StoredFile("readme.txt", "hello"));
//   a.AddEntry(zoltest::StoredComment("Title=Setup\r\n"));
//   a.AddEnd();
//   zoltest::Bytes sfx = zoltest::SelfExtracting(moduleBytes, a.bytes);
//
// Every field of every header can be set by the caller; anything not set gets a
// value that makes a valid header. Compressed entries: put the encoder's output
// in EntrySpec::data and set method, unpackVersion, unpackedSize and dataCrc.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace zoltest {

using Bytes = std::vector<uint8_t>;

// Block types and flag bits of the format.
enum : uint8_t {
  kBlockMain = 0x73,
  kBlockFile = 0x74,
  kBlockOldComment = 0x75,
  kBlockService = 0x7A,
  kBlockEnd = 0x7B,
};

enum : uint16_t {
  // main header
  kMainVolume = 0x0001,
  kMainOldComment = 0x0002,
  kMainSolid = 0x0008,
  kMainNewNumbering = 0x0010,
  kMainEncryptedHeaders = 0x0080,
  kMainEncryptVersion = 0x0200,
  // file and service headers
  kEntryFromPrevVolume = 0x0001,
  kEntryToNextVolume = 0x0002,
  kEntryEncrypted = 0x0004,
  kEntryPartialCrc = 0x0008,
  kEntrySolid = 0x0010,
  kEntryDirectory = 0x00E0,
  kEntryLarge = 0x0100,
  kEntryUnicode = 0x0200,
  kEntrySalt = 0x0400,
  kEntryVersion = 0x0800,
  kEntryExtTime = 0x1000,
  // end block
  kEndNextVolume = 0x0001,
  kEndArchiveCrc = 0x0002,
  kEndVolumeIndex = 0x0008,
  // other blocks
  kOtherHasData = 0x8000,
};

// The 7-byte marker that opens every archive.
Bytes Marker();

// CRC-32 (reflected 0xEDB88320) with the final inversion applied.
uint32_t Crc32(const uint8_t *data, size_t size, uint32_t previous = 0);
inline uint32_t Crc32(const Bytes &b) { return Crc32(b.data(), b.size()); }

// DOS date-time as stored in headers: year 1980..2107, two-second units.
uint32_t DosTime(int year, int month, int day, int hour, int minute, int second);

// ---- names ----

// The bytes of a name field and whether it needs the Unicode flag.
struct NameField {
  Bytes bytes;
  bool unicode = false;
};

// Narrow name in the OEM code page, stored as it is.
NameField OemName(const std::string &oemBytes);
// Unicode name as UTF-8 (the field holds no zero byte).
NameField Utf8Name(const std::u16string &wide);
// Narrow name, a zero byte, then a packed Unicode form (see PackUnicodeName and
// PackedNameBuilder).
NameField PackedName(const std::string &narrow, const Bytes &packed);
// Packs wide against narrow with a simple greedy choice of opcodes: runs where
// the wide text repeats the narrow bytes, the high-byte form, literals.
Bytes PackUnicodeName(const std::string &narrow, const std::u16string &wide);
std::string ToUtf8(const std::u16string &wide);

// Spells out a packed Unicode form opcode by opcode, to drive each branch.
// Opcodes are two bits each, four per opcode byte, first opcode in the top bits;
// each opcode's operands follow the opcode byte in the order they are added.
class PackedNameBuilder {
 public:
  explicit PackedNameBuilder(uint8_t highByte);
  PackedNameBuilder &Low(uint8_t low);                // 0: character 0x00nn
  PackedNameBuilder &High(uint8_t low);               // 1: highByte * 256 + nn
  PackedNameBuilder &Full(uint16_t ch);               // 2: both bytes given
  PackedNameBuilder &CopyNarrow(uint8_t count);       // 3: count (2..129) narrow bytes
  PackedNameBuilder &CopyNarrowCorrected(uint8_t count, uint8_t correction);  // 3 with bit 7
  // Appends raw bytes after what has been built (truncated or stray operands).
  PackedNameBuilder &Raw(const Bytes &b);
  Bytes Build() const { return bytes_; }

 private:
  void Opcode(int op);
  Bytes bytes_;
  size_t opcodePos_ = 0;
  int opcodesInByte_ = 4;
};

// ---- headers ----

// One of the four extended times (modified, created, accessed, archived).
struct ExtendedTime {
  bool present = false;
  bool addSecond = false;   // group bit 0x4
  int precision = 0;        // extra bytes, 0..3
  uint32_t subSecond = 0;   // 24-bit count of 100 ns; its top `precision` bytes are stored
  uint32_t dosTime = 0;     // created/accessed/archived only (modified uses the header's)
};

struct MainHeaderSpec {
  uint16_t flags = 0;
  uint16_t signaturePosHigh = 0;
  uint32_t signaturePos = 0;
  uint8_t encryptionVersion = 0;  // written with kMainEncryptVersion
  // kMainOldComment: a complete type-0x75 block (see OldCommentBlock) that sits
  // inside the main header at its offset 13; the check covers only 13 bytes.
  Bytes embeddedComment;
  Bytes extra;                          // bytes appended inside the header
  bool badCrc = false;                  // store a wrong header check
  std::optional<uint16_t> headerSize;   // override the stored header size
};

struct EntrySpec {
  uint8_t blockType = kBlockFile;       // kBlockFile or kBlockService
  uint16_t flags = 0;                   // extra flag bits; the writer adds
                                        // Large/Unicode/Salt/ExtTime itself when needed
  NameField name;
  uint8_t hostSystem = 2;
  std::optional<uint32_t> dataCrc;      // default: CRC-32 of data (right for stored)
  uint32_t dosTime = 0x5A8E6B4D;        // some fixed time
  uint8_t unpackVersion = 29;
  uint8_t method = '0';
  uint32_t attributes = 0x20;
  bool large = false;                   // force the 64-bit size fields
  Bytes data;                           // packed data following the header
  std::optional<uint64_t> packedSize;   // default: data.size()
  std::optional<uint64_t> unpackedSize; // default: data.size()
  Bytes serviceData;                    // after the name (service blocks)
  bool salt = false;
  uint8_t saltBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ExtendedTime times[4];                // modified, created, accessed, archived
  bool extTime = false;                 // force the ext-time field (else when a time is present)
  uint16_t extFlagsExtra = 0;           // ORed into extFlags (bits the reader ignores)
  Bytes trailing;                       // bytes inside the header after every field;
                                        // left out of the check with kEntryPartialCrc
  // damage
  bool badCrc = false;
  std::optional<uint16_t> nameLength;   // override the stored name length
  std::optional<uint16_t> headerSize;   // override the stored header size
};

struct EndSpec {
  uint16_t flags = 0;
  uint32_t archiveCrc = 0;   // with kEndArchiveCrc
  uint16_t volumeIndex = 0;  // with kEndVolumeIndex
  bool badCrc = false;
};

// A block of a type the reader does not interpret (0x75..0x79 or any other).
struct OtherBlockSpec {
  uint8_t blockType = 0x79;
  uint16_t flags = 0;        // kOtherHasData adds a 4-byte data size at offset 7
  Bytes body;                // header bytes after the common part (and the size)
  Bytes data;                // data after the header (with kOtherHasData)
  std::optional<uint32_t> dataSize;  // override the stored data size
  bool badCrc = false;
  std::optional<uint16_t> headerSize;
};

// Encoders of single blocks (header and, for entries, data).
Bytes EncodeMainHeader(const MainHeaderSpec &spec);
Bytes EncodeEntryHeader(const EntrySpec &spec);   // header only
Bytes EncodeEntry(const EntrySpec &spec);         // header + data
Bytes EncodeEnd(const EndSpec &spec);
Bytes EncodeOther(const OtherBlockSpec &spec);
// The old embedded comment block (type 0x75): 13-byte header and the text.
Bytes OldCommentBlock(const std::string &text);

// ---- entry shortcuts ----

// A stored (method '0') file: data = content, CRC and sizes from it.
EntrySpec StoredFile(const std::string &oemName, const std::string &content);
EntrySpec StoredFile(const NameField &name, const Bytes &content);
// A file whose data the caller packed: data, method ('1'..'5'), version, and
// the size and CRC-32 of the unpacked bytes.
EntrySpec PackedFile(const NameField &name, const Bytes &packed, uint8_t method,
                     uint8_t unpackVersion, uint64_t unpackedSize, uint32_t unpackedCrc);
EntrySpec Directory(const std::string &oemName);
// The comment block ("CMT" service block). utf16: attribute bit 0 set and the
// text given as UTF-16LE bytes.
EntrySpec StoredComment(const std::string &ansiText);
EntrySpec StoredCommentUtf16(const std::u16string &text);
EntrySpec PackedComment(const Bytes &packed, uint8_t method, uint8_t unpackVersion,
                        uint32_t unpackedSize, uint32_t unpackedCrc, bool utf16);
Bytes Utf16LeBytes(const std::u16string &text);

// ---- whole archives ----

class ArchiveBuilder {
 public:
  struct Block {
    uint8_t type;
    size_t start;        // offset of the header's first byte in `bytes`
    size_t headerSize;   // bytes of the header as written
    size_t dataSize;     // bytes written after the header
  };

  // Starts with the marker and a main header (default: flags 0).
  ArchiveBuilder();
  explicit ArchiveBuilder(const MainHeaderSpec &main, bool withMarker = true);

  size_t AddEntry(const EntrySpec &spec);
  size_t AddEnd(const EndSpec &spec = EndSpec());
  size_t AddOther(const OtherBlockSpec &spec);
  size_t AddRaw(const Bytes &raw);   // bytes that are not a block of ours
  // Offset of the first data byte of block i.
  size_t DataStart(size_t i) const { return blocks[i].start + blocks[i].headerSize; }

  Bytes bytes;
  std::vector<Block> blocks;   // blocks[0] is the main header
};

// ---- self-extracting files and damage ----

// The installer module followed by the archive.
Bytes SelfExtracting(const Bytes &module, const Bytes &archive);
// Filler bytes before the archive so that the marker's first byte sits at
// `markerOffset`. The filler holds no marker and no byte 'Z'.
Bytes AtOffset(const Bytes &archive, size_t markerOffset, uint8_t fill = 0xCC);
// The first `length` bytes only.
Bytes Cut(const Bytes &archive, size_t length);
Bytes WithStray(const Bytes &archive, const Bytes &stray);
// Flips bits of one byte (e.g. inside a header after its check was computed).
Bytes Corrupt(const Bytes &archive, size_t offset, uint8_t xorMask = 0xFF);
// Stores a little-endian field at `offset`, and optionally fixes the check of
// the header that starts at headerStart (over headerSize bytes from offset 2).
void PutLe(Bytes &b, size_t offset, uint64_t value, int width);
void FixHeaderCrc(Bytes &b, size_t headerStart, size_t crcEnd);

// File helpers for tests and tools.
bool ReadWholeFile(const std::string &path, Bytes &out);
bool WriteWholeFile(const std::string &path, const Bytes &data);

}  // namespace zoltest
