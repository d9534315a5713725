// ArchiveReader: reading one block header into its record.
//
// Every header starts with the 7 common bytes; the rest is read in one more
// read and parsed by type. Nothing here trusts a size from the header: the
// getters of HeaderBuffer read zeros past the bytes that were really read,
// names are cut to their buffers, and positions are computed in unsigned
// 64-bit arithmetic so that a hostile size wraps instead of overflowing; a
// next position that is not ahead of the block ends the walk as corrupt.
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/header_buffer.h"
#include "archive/packed_name_decoder.h"
#include "core/codepage.h"
#include "core/text.h"
#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "installer/installer_state.h"

namespace {

// Packed sizes are added as unsigned numbers and the sum read back as signed:
// the wrap is the defined way a hostile size shows up as "not ahead".
int64_t AddWrapping(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }

// Extended times: a 16-bit flag word, then for each of the four times that is
// present its DOS time (except the modified one, which is the header's), and
// up to three bytes of precision below the second.
void ReadExtendedTimes(HeaderBuffer &buffer, BlockHeaderRecord &record) {
  DateTime *times[4] = {&record.modifiedTime, &record.createdTime, &record.accessedTime,
                        &record.archivedTime};
  uint16_t extFlags = buffer.GetUInt16();
  for (int k = 0; k < 4; k++) {
    uint32_t group = (extFlags >> (12 - 4 * k)) & 0xF;
    if ((group & 0x8) == 0) continue;
    DateTime &t = *times[k];
    if (k != 0) t.FromDos(buffer.GetUInt32());
    if (group & 0x4) t.second++;
    uint32_t n = group & 0x3;
    uint32_t sub = 0;
    // The n bytes are the most significant of a 24-bit count of 100 ns,
    // least significant first.
    for (uint32_t j = 0; j < n; j++) sub |= uint32_t(buffer.GetByte()) << (8 * (3 - n) + 8 * j);
    t.subSecond = int32_t(sub);
  }
}

}  // namespace

void ArchiveReader::ReportCorruptHeader() {
  ReportMessage(wideName, GetMsg(MSG_FILE_HEADER_CORRUPT), L"???");
  headerCorrupt = 1;
  ErrorReporter::SetExitCode(kExitCrc);
}

uint32_t ArchiveReader::ReadBlockHeader() {
  blockStart = Tell();
  renamedComment = false;
  if (encryptedHeaders && blockStart >= int64_t(markerOffset) + kFirstBlockAfterMain) return 0;

  HeaderBuffer buffer(this);
  buffer.ReadFromArchive(kCommonHeaderSize);
  if (buffer.filled == 0) {
    ReportUnexpectedEnd();
    return 0;
  }
  commonHeader.headerCrc = buffer.GetUInt16();
  commonHeader.blockType = buffer.GetByte();
  commonHeader.flags = buffer.GetUInt16();
  commonHeader.headerSize = buffer.GetUInt16();
  if (commonHeader.headerSize < kCommonHeaderSize) {
    ReportCorruptHeader();
    return 0;
  }

  bool shortForm = commonHeader.blockType == kOldCommentHead ||
                   (commonHeader.blockType == kMainHead && (commonHeader.flags & kMainFlagOldComment));
  buffer.ReadFromArchive(shortForm ? kMainHeaderSize - kCommonHeaderSize
                                   : commonHeader.headerSize - kCommonHeaderSize);
  nextBlockStart = blockStart + commonHeader.headerSize;

  switch (commonHeader.blockType) {
    case kMainHead:
      static_cast<CommonBlockHeader &>(mainHeader) = commonHeader;
      mainHeader.signaturePosHigh = buffer.GetUInt16();
      mainHeader.signaturePos = buffer.GetUInt32();
      mainHeader.encryptionVersion =
          (mainHeader.flags & kMainFlagEncryptVersion) ? buffer.GetByte() : 0;
      break;

    case kFileHead:
    case kServiceHead: {
      BlockHeaderRecord &record = commonHeader.blockType == kFileHead ? fileHeader : serviceHeader;
      ReadEntryHeader(buffer, record);
      nextBlockStart = AddWrapping(nextBlockStart, record.packedSize);
      bool partial = (record.flags & kEntryFlagPartialCrc) != 0;
      uint16_t check = uint16_t(~buffer.ComputeCrc(partial));
      if (check != record.headerCrc) {
        // A damaged comment header must not be found as the comment; the
        // reader remembers what the block was, so the comment load can tell a
        // damaged comment from none.
        if (commonHeader.blockType == kServiceHead) {
          renamedComment = record.NameEquals("CMT");
          if (strlen(record.name) < 1019) strcat(record.name, "- ???");
        }
        headerCorrupt = 1;
        ErrorReporter::SetExitCode(kExitWarning);
        ReportMessage(wideName, GetMsg(MSG_FILE_HEADER_CORRUPT),
                      NarrowToWideTemp(OemToAnsiTemp(record.name)));
      }
      break;
    }

    case kEndHead:
      static_cast<CommonBlockHeader &>(endOfArchive) = commonHeader;
      endOfArchive.archiveCrc = (endOfArchive.flags & kEndFlagArchiveCrc) ? buffer.GetUInt32() : 0;
      endOfArchive.volumeIndex =
          (endOfArchive.flags & kEndFlagVolumeIndex) ? buffer.GetUInt16() : 0;
      break;

    default:
      if (commonHeader.flags & kOtherFlagHasData)
        nextBlockStart = AddWrapping(nextBlockStart, buffer.GetUInt32());
      break;
  }

  computedHeaderCrc = uint16_t(~buffer.ComputeCrc(false));
  lastBlockType = commonHeader.blockType;
  if (nextBlockStart <= blockStart) {
    ReportCorruptHeader();
    return 0;
  }
  return buffer.filled;
}

// The fields of a file or service header, in their on-disk order.
void ArchiveReader::ReadEntryHeader(HeaderBuffer &buffer, BlockHeaderRecord &record) {
  static_cast<CommonBlockHeader &>(record) = commonHeader;
  bool isFile = commonHeader.blockType == kFileHead;
  record.packSizeLow = buffer.GetUInt32();
  record.unpSizeLow = buffer.GetUInt32();
  record.hostSystem = buffer.GetByte();
  record.dataCrc = buffer.GetUInt32();
  record.dosTime = buffer.GetUInt32();
  record.unpackVersion = buffer.GetByte();
  record.method = buffer.GetByte();
  record.nameLength = buffer.GetUInt16();
  record.attributes = buffer.GetUInt32();
  if (record.flags & kEntryFlagLarge) {
    record.packSizeHigh = buffer.GetUInt32();
    record.unpSizeHigh = buffer.GetUInt32();
  } else {
    record.packSizeHigh = 0;
    record.unpSizeHigh = 0;
    // A size the header does not give.
    if (record.unpSizeLow == 0xFFFFFFFF) {
      record.unpSizeLow = 0x7FFFFFFF;
      record.unpSizeHigh = 0x7FFFFFFF;
    }
  }
  record.packedSize = int64_t((uint64_t(record.packSizeHigh) << 32) | record.packSizeLow);
  record.unpackedSize = int64_t((uint64_t(record.unpSizeHigh) << 32) | record.unpSizeLow);

  // The name field: at most 4095 bytes kept, zero-padded so the packed-name
  // decoder may index it by output position. Bytes beyond 4095 are skipped so
  // the fields after the name are read where they are.
  uint8_t field[kNameFieldBuffer];
  memset(field, 0, sizeof field);
  uint32_t kept = record.nameLength < kNameFieldBuffer - 1 ? record.nameLength : kNameFieldBuffer - 1;
  buffer.GetBytes(field, kept);
  if (record.nameLength > kept) buffer.Skip(record.nameLength - kept);
  CopyBoundedNarrow(record.name, reinterpret_cast<const char *>(field), kNameSize);
  record.wideName[0] = 0;

  if (isFile) {
    if (record.flags & kEntryFlagUnicode) {
      uint32_t narrowLength = uint32_t(strlen(reinterpret_cast<const char *>(field)));
      if (narrowLength == record.nameLength) {
        // No zero byte in the field: the whole field is UTF-8.
        Utf8ToWide(reinterpret_cast<const char *>(field), record.wideName, kNameSize);
        WideToNarrow(record.wideName, record.name, kNameSize);
        CharToOemA(record.name, record.name);
      } else {
        uint32_t packedLength = record.nameLength - narrowLength - 1;
        uint32_t available = kept > narrowLength ? kept - narrowLength - 1 : 0;
        if (packedLength > available) packedLength = available;
        PackedNameDecoder decoder;
        decoder.Decode(field, field + narrowLength + 1, packedLength, record.wideName, kNameSize);
      }
      if (record.wideName[0] == 0) record.flags &= uint16_t(~kEntryFlagUnicode);
    }
  } else {
    int32_t serviceSize = int32_t(record.headerSize) - int32_t(record.nameLength) -
                          int32_t(kEntryFixedSize) - ((record.flags & kEntryFlagSalt) ? 8 : 0);
    // Without service data the record must not keep the previous block's.
    record.serviceData.SetSize(serviceSize > 0 ? uint32_t(serviceSize) : 0);
    if (serviceSize > 0) buffer.GetBytes(record.serviceData.data, uint32_t(serviceSize));
  }

  if (record.flags & kEntryFlagSalt) buffer.GetBytes(record.salt, kSaltSize);
  record.modifiedTime.FromDos(record.dosTime);
  record.createdTime = DateTime();
  record.accessedTime = DateTime();
  record.archivedTime = DateTime();
  if (record.flags & kEntryFlagExtTime) ReadExtendedTimes(buffer, record);

  if (isFile) NormaliseNameAndAttributes();
}

void ArchiveReader::NormaliseNameAndAttributes() {
  BlockHeaderRecord &h = fileHeader;
  if (h.unpackVersion < 20 && (h.attributes & 0x10)) h.flags |= kEntryFlagDirectory;
  if (h.hostSystem >= 6) h.attributes = IsDirectoryEntry() ? 0x10 : 0x20;

  for (char *p = h.name; *p != 0; p = NextCharDbcs(p)) {
    if (*p == '/') *p = '\\';
    else if (*p == ':') *p = '_';
  }
  for (wchar_t *p = h.wideName; *p != 0; p++) {
    if (*p == L'/') *p = L'\\';
    else if (*p == L':') *p = L'_';
  }
}
