// The in-memory records of one block header each: the 7-byte common header
// every block starts with, the main header, file and service headers, and the
// end-of-archive block.
//
// On disk every number is little-endian; positions are absolute positions in
// the file that holds the archive (the archive usually sits behind the
// installer module). The records keep the header fields with their on-disk
// widths and add what the reader derives: the 64-bit sizes, the decoded names
// and the four times. The reader may change the stored flags: it clears the
// Unicode flag when no wide name results, and marks old-style directory
// entries with all three directory bits.
#pragma once

#include <stdint.h>

#include "core/date_time.h"
#include "core/growable_array.h"

// Block types.
constexpr uint8_t kMainHead = 0x73;
constexpr uint8_t kFileHead = 0x74;
constexpr uint8_t kOldCommentHead = 0x75;  // embedded in an old main header
constexpr uint8_t kServiceHead = 0x7A;
constexpr uint8_t kEndHead = 0x7B;

// Main header flags.
constexpr uint16_t kMainFlagVolume = 0x0001;
constexpr uint16_t kMainFlagOldComment = 0x0002;
constexpr uint16_t kMainFlagSolid = 0x0008;
constexpr uint16_t kMainFlagNewNumbering = 0x0010;
constexpr uint16_t kMainFlagEncryptedHeaders = 0x0080;
constexpr uint16_t kMainFlagEncryptVersion = 0x0200;

// File and service header flags.
constexpr uint16_t kEntryFlagFromPrevVolume = 0x0001;
constexpr uint16_t kEntryFlagToNextVolume = 0x0002;
constexpr uint16_t kEntryFlagEncrypted = 0x0004;
constexpr uint16_t kEntryFlagPartialCrc = 0x0008;
constexpr uint16_t kEntryFlagSolid = 0x0010;
constexpr uint16_t kEntryFlagDirectory = 0x00E0;  // all three bits together
constexpr uint16_t kEntryFlagLarge = 0x0100;
constexpr uint16_t kEntryFlagUnicode = 0x0200;
constexpr uint16_t kEntryFlagSalt = 0x0400;
constexpr uint16_t kEntryFlagVersion = 0x0800;
constexpr uint16_t kEntryFlagExtTime = 0x1000;

// End block flags.
constexpr uint16_t kEndFlagNextVolume = 0x0001;
constexpr uint16_t kEndFlagArchiveCrc = 0x0002;
constexpr uint16_t kEndFlagVolumeIndex = 0x0008;

// Other block types: a 4-byte data size follows the common header.
constexpr uint16_t kOtherFlagHasData = 0x8000;

// Header sizes and limits.
constexpr uint32_t kCommonHeaderSize = 7;
constexpr uint32_t kMainHeaderSize = 13;       // 14 with the encryption version
constexpr uint32_t kEntryFixedSize = 32;       // file/service header before the name
constexpr uint32_t kNameFieldBuffer = 4096;    // name bytes kept: 4095 + terminator
constexpr uint32_t kNameSize = 1024;           // narrow and wide names, with terminator
constexpr uint32_t kSaltSize = 8;
static_assert(kNameSize <= kNameFieldBuffer, "the narrow name is cut from the name field");
static_assert(kMainHeaderSize == kCommonHeaderSize + 2 + 4, "common part, signaturePosHigh, signaturePos");
static_assert(kEntryFixedSize == kCommonHeaderSize + 4 + 4 + 1 + 4 + 4 + 1 + 1 + 2 + 4,
              "sizes, host, CRC, time, version, method, name length, attributes");

struct CommonBlockHeader {
  uint16_t headerCrc;
  uint32_t blockType;  // the 8-bit type
  uint16_t flags;
  uint16_t headerSize;  // whole header, these 7 bytes included
};

struct MainHeaderRecord : CommonBlockHeader {
  uint16_t signaturePosHigh;
  uint32_t signaturePos;
  uint8_t encryptionVersion;  // 0 when absent

  // Fresh: type 0x73, size 13, zeros elsewhere.
  MainHeaderRecord();
};

struct EndOfArchiveRecord : CommonBlockHeader {
  uint32_t archiveCrc;
  uint16_t volumeIndex;

  EndOfArchiveRecord();
};

// One file (0x74) or service (0x7A) block header.
struct BlockHeaderRecord : CommonBlockHeader {
  uint32_t packSizeLow;
  uint32_t unpSizeLow;
  uint8_t hostSystem;
  uint32_t dataCrc;   // CRC-32 of the unpacked data, inverted
  uint32_t dosTime;
  uint8_t unpackVersion;
  uint8_t method;     // '0' stored, '1'..'5' compressed
  uint16_t nameLength;
  uint32_t attributes;
  uint32_t packSizeHigh;
  uint32_t unpSizeHigh;
  char name[kNameSize];          // OEM, zero-terminated
  wchar_t wideName[kNameSize];   // file blocks only; empty without a Unicode name
  GrowableArray<uint8_t> serviceData;  // service blocks only
  uint8_t salt[kSaltSize];
  DateTime modifiedTime;
  DateTime createdTime;
  DateTime accessedTime;
  DateTime archivedTime;
  int64_t packedSize;
  int64_t unpackedSize;

  // serviceData empty, the four times unset, everything else zero.
  BlockHeaderRecord();
  BlockHeaderRecord(const BlockHeaderRecord &) = delete;
  BlockHeaderRecord &operator=(const BlockHeaderRecord &) = delete;

  // Exact, case-sensitive comparison with the narrow name.
  bool NameEquals(const char *text) const;
};
