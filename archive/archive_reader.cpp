// ArchiveReader: construction, finding the archive inside the program's own
// file, and checking its main header.
//
// The archive is appended to the installer module, so it starts either at the
// file's first byte or somewhere in the first megabyte. The search reads that
// whole range in one read and compares the full marker only where its first
// byte matches. The marker itself never appears in this module as one string
// of bytes: it is kept masked and unmasked at run time, so the module cannot
// mistake its own image for an archive (the build scans the linked module to
// make sure).
#include "archive/archive_reader.h"

#include <string.h>

#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "fileio/file_position_keeper.h"
#include "installer/installer_state.h"

namespace {

// The marker "Zol!" 0x1A 0x07 0x00, each byte XORed with the mask. The mask is
// read through a volatile so the compiler cannot fold the true bytes back
// into a constant.
constexpr uint8_t kMarkerMask = 0xA5;
constexpr uint8_t kMaskedMarker[kMarkerSize] = {
    'Z' ^ kMarkerMask, 'o' ^ kMarkerMask, 'l' ^ kMarkerMask, '!' ^ kMarkerMask,
    0x1A ^ kMarkerMask, 0x07 ^ kMarkerMask, 0x00 ^ kMarkerMask};
volatile uint8_t markerMask = kMarkerMask;

}  // namespace

ArchiveReader::ArchiveReader(CommandSettings *givenSettings)
    : settings(givenSettings != nullptr ? givenSettings : &defaultSettings),
      lastBlockType(0),
      commonHeader(),
      blockStart(0),
      nextBlockStart(0),
      solid(0),
      volume(0),
      hasComment(0),
      encryptedHeaders(0),
      markerOffset(0),
      headerCorrupt(0),
      computedHeaderCrc(0),
      serviceDataDamaged(0),
      renamedComment(false),
      commentHeaderDamaged(false) {
  memset(markerBuffer, 0, sizeof markerBuffer);
  shareWrite = settings->shareArchiveWrite;
}

ArchiveReader::~ArchiveReader() {
  fileHeader.serviceData.Clear();
  serviceHeader.serviceData.Clear();
  // defaultSettings wipes itself; the FileHandle destructor closes the file.
}

bool ArchiveReader::TestMarker(const uint8_t *bytes) {
  uint8_t mask = markerMask;
  for (uint32_t i = 0; i < kMarkerSize; i++)
    if (uint8_t(bytes[i] ^ mask) != kMaskedMarker[i]) return false;
  return true;
}

bool ArchiveReader::OpenAndVerify(const char *narrowName, const wchar_t *wideName) {
  if (!OpenOrReport(narrowName, wideName)) return false;
  if (LocateAndVerify(false)) return true;
  ReportMessage(wideName, GetMsg(MSG_UNKNOWN_FORMAT));
  Close();
  return false;
}

bool ArchiveReader::LocateAndVerify(bool tolerateCorruptMain) {
  encryptedHeaders = 0;
  if (Read(markerBuffer, kMarkerSize) != int32_t(kMarkerSize)) return false;

  markerOffset = 0;
  if (!TestMarker(markerBuffer)) {
    GrowableArray<uint8_t> buffer(kMarkerSearchBuffer);
    int64_t position = Tell();
    int32_t got = Read(buffer.data, kMarkerSearchSize);
    uint8_t first = uint8_t(kMaskedMarker[0] ^ markerMask);
    for (int64_t i = 0; got >= int32_t(kMarkerSize) && i <= got - int32_t(kMarkerSize); i++) {
      // memchr finds the candidates; the full compare runs only there.
      const void *hit = memchr(buffer.data + i, first, size_t(got - kMarkerSize + 1 - i));
      if (hit == nullptr) break;
      i = static_cast<const uint8_t *>(hit) - buffer.data;
      if (TestMarker(buffer.data + i)) {
        markerOffset = uint32_t(position + i);
        Seek(markerOffset, FILE_BEGIN);
        Read(markerBuffer, kMarkerSize);
        break;
      }
    }
    buffer.Clear();
    if (markerOffset == 0) return false;
  }

  if (ReadBlockHeader() == 0) return false;
  SeekToNextBlock();

  // Only a block of type 0x73 refreshes mainHeader, so a missing main header
  // fails this comparison against the fresh record.
  if (computedHeaderCrc != mainHeader.headerCrc) {
    ReportMessage(wideName, GetMsg(MSG_MAIN_HEADER_CORRUPT));
    if (!tolerateCorruptMain) return false;
  }

  volume = (mainHeader.flags & kMainFlagVolume) != 0;
  solid = (mainHeader.flags & kMainFlagSolid) != 0;
  hasComment = (mainHeader.flags & kMainFlagOldComment) != 0;
  encryptedHeaders = (mainHeader.flags & kMainFlagEncryptedHeaders) != 0;

  if (mainHeader.encryptionVersion > 36) {
    ErrorReporter::SetExitCode(kExitWarning);
    return false;
  }

  // Pre-scan: a comment block sits among the service blocks right after the
  // main header; any other block ends the look. The first block that is or
  // was named "CMT" is the comment, whole or damaged.
  commentHeaderDamaged = false;
  {
    FilePositionKeeper keeper(this);
    int64_t savedStart = blockStart;
    int64_t savedNext = nextBlockStart;
    while (ReadBlockHeader() != 0 && lastBlockType == kServiceHead) {
      if (!hasComment && !commentHeaderDamaged) {
        if (serviceHeader.NameEquals("CMT")) hasComment = 1;
        commentHeaderDamaged = renamedComment;
      }
      SeekToNextBlock();
    }
    blockStart = savedStart;
    nextBlockStart = savedNext;
  }
  return true;
}

// A damaged size may put the next block further out than the system can
// position (2^61, say); that block lies past the file's end all the same, so
// the reader goes to the end and the next header read reports the archive as
// cut short instead of the seek ending the process without a word.
void ArchiveReader::SeekToNextBlock() {
  if (!SeekRaw(nextBlockStart, FILE_BEGIN)) Seek(0, FILE_END);
}

void ArchiveReader::MapForeignAttributes() {
  if (fileHeader.hostSystem > 2) fileHeader.attributes = IsDirectoryEntry() ? 0x10 : 0x20;
}

void ArchiveReader::ReportUnexpectedEnd() {
  int64_t length = Length();
  if (blockStart > length || nextBlockStart > length) {
    ReportMessage(wideName, GetMsg(MSG_UNEXPECTED_END));
    ErrorReporter::SetExitCode(kExitWarning);
  }
}
