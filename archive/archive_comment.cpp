// ArchiveReader: the archive comment, kept as the data of the service block
// named "CMT" among the blocks right after the main header.
//
// The comment is the installer's script and the text of its start dialog. It
// is unpacked whole into memory through the reader's own data channel (stored
// comments are copied, packed ones run through a decoder made for this one
// unpacking) and turned into a narrow and a wide text: attribute bit 0 says
// UTF-16LE, else the ANSI code page. A comment can only be damaged, never
// fatal: a size above kMaxCommentSize is treated like a failed data check,
// and serviceDataDamaged tells the caller which comments failed a check.
#include <string.h>

#include "archive/archive_reader.h"
#include "core/codepage.h"
#include "errors/error_reporter.h"
#include "errors/messages.h"
#include "extract/stored_copy.h"
#include "fileio/file_position_keeper.h"
#include "installer/installer_state.h"
#include "unpack/decompressor.h"

static_assert(kMaxCommentSize <= 0x7FFFFFFF / 4, "the UTF-16 conversion sizes 4n + 1 bytes");

bool ArchiveReader::ReadComment(GrowableArray<uint8_t> *narrow, GrowableArray<wchar_t> *wide) {
  if (!IsOpen()) return false;
  if (commentHeaderDamaged) {
    // Its header failed the full check: the same damaged comment as one
    // failing the partial check below, not an archive without a comment.
    ReportMessage(wideName, GetMsg(MSG_COMMENT_HEADER_CRC));
    ErrorReporter::SetExitCode(kExitCrc);
    serviceDataDamaged = 1;
    return false;
  }
  if (!hasComment) return false;
  FilePositionKeeper keeper(this);
  if (mainHeader.flags & kMainFlagOldComment) {
    // The old form embedded in the main header: read, but no text is made.
    Seek(int64_t(markerOffset) + kFirstBlockAfterMain, FILE_BEGIN);
    ReadBlockHeader();
    return false;
  }
  Seek(int64_t(markerOffset) + kMarkerSize + mainHeader.headerSize, FILE_BEGIN);
  if (FindServiceBlock("CMT") == 0) return false;
  return ReadCommentBlockText(narrow, wide) > 0;
}

uint32_t ArchiveReader::FindServiceBlock(const char *name) {
  for (;;) {
    uint32_t size = ReadBlockHeader();
    if (size == 0 || lastBlockType == kEndHead) return 0;
    if (lastBlockType == kServiceHead && serviceHeader.NameEquals(name)) return size;
    SeekToNextBlock();
  }
}

bool ArchiveReader::UnpackServiceBlockData(GrowableArray<uint8_t> *out) {
  BlockHeaderRecord &h = serviceHeader;
  serviceDataDamaged = 0;
  if (computedHeaderCrc != h.headerCrc) {
    ReportMessage(wideName, GetMsg(MSG_COMMENT_HEADER_CRC));
    ErrorReporter::SetExitCode(kExitCrc);
    serviceDataDamaged = 1;
    return false;
  }
  if (h.method < '0' || h.method > '5' || h.unpackVersion > 36) {
    ReportMessage(wideName, GetMsg(MSG_COMMENT_UNSUPPORTED));
    return false;
  }
  if (h.packSizeLow == 0 && (h.flags & kEntryFlagToNextVolume) == 0) return true;

  if (h.unpSizeLow > kMaxCommentSize) {
    ReportMessage(wideName, GetMsg(MSG_COMMENT_DATA_CRC), NarrowToWideTemp(h.name));
    ErrorReporter::SetExitCode(kExitCrc);
    serviceDataDamaged = 1;
    out->Clear();
    return false;
  }
  // No decryption exists: an encrypted comment is never unpacked without a
  // password, and with one it would decode as stored and fail its check.
  if ((h.flags & kEntryFlagEncrypted) && settings->password[0] == 0) return false;

  serviceDataIO.Reset();
  out->SetSize(h.unpSizeLow);
  // Zeroed, so a short copy can never expose stale heap bytes.
  if (h.unpSizeLow != 0) memset(out->data, 0, h.unpSizeLow);
  serviceDataIO.TargetMemoryBuffer(out->data, h.unpSizeLow);
  if (h.flags & kEntryFlagEncrypted)
    serviceDataIO.RecordCipherMethod(h.unpackVersion, settings->password,
                                     (h.flags & kEntryFlagSalt) ? h.salt : nullptr, false,
                                     h.unpackVersion >= 36);
  serviceDataIO.packedLeft = h.packSizeLow;
  serviceDataIO.showProgress = 0;
  serviceDataIO.BindFiles(this, nullptr);
  serviceDataIO.continuesInNextVolume = (h.flags & kEntryFlagToNextVolume) != 0;
  serviceDataIO.itemHeader = &h;

  if (h.method == '0') {
    CopyStoredData(&serviceDataIO, h.unpSizeLow);
  } else {
    Decompressor decoder(&serviceDataIO);
    decoder.AllocateWindow();
    decoder.expectedSize = h.unpSizeLow;
    decoder.Decompress(h.unpackVersion, false);
  }

  if (h.dataCrc == ~serviceDataIO.unpackedCrc) return true;
  ReportMessage(wideName, GetMsg(MSG_COMMENT_DATA_CRC), NarrowToWideTemp(h.name));
  ErrorReporter::SetExitCode(kExitCrc);
  serviceDataDamaged = 1;
  out->Clear();
  return false;
}

uint32_t ArchiveReader::ReadCommentBlockText(GrowableArray<uint8_t> *narrow,
                                             GrowableArray<wchar_t> *wide) {
  bool utf16 = (serviceHeader.attributes & 1) != 0;
  if (!UnpackServiceBlockData(narrow)) return 0;
  uint32_t length = narrow->size;

  if (utf16) {
    uint32_t n = length / 2;  // a last odd byte is ignored
    GrowableArray<wchar_t> text(n + 1);
    LittleEndianBytesToWide(narrow->data, text.data, n);
    text[n] = 0;
    narrow->SetSize(4 * n + 1);
    narrow->data[0] = 0;
    if (n != 0) WideToNarrow(text.data, reinterpret_cast<char *>(narrow->data), 4 * n);
    narrow->data[4 * n] = 0;
    narrow->SetSize(uint32_t(strlen(reinterpret_cast<char *>(narrow->data))));
    if (wide != nullptr) {
      wide->Assign(text);
      wide->SetSize(uint32_t(wcslen(wide->data)));
    }
    return narrow->size;
  }

  if (wide != nullptr) {
    narrow->Push(0);
    wide->SetSize(length + 1);
    NarrowToWide(reinterpret_cast<char *>(narrow->data), wide->data, length + 1);
    narrow->SetSize(length);
    wide->SetSize(uint32_t(wcslen(wide->data)));
  }
  return length;
}
