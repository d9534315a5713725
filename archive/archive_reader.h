// ArchiveReader: the archive object. A FileHandle opened on the file that
// holds the archive (always the program's own file), which finds the archive's
// marker inside it, checks the main header and reads one block header at a
// time into the records of block_headers.h; it also yields the comment.
//
// The reader keeps the position of the block just read and of the next one;
// the caller handles a block (reads a file's packed data from the current
// position) and then calls SeekToNextBlock. Header damage never stops the
// walk by surprise: a header that fails its check is reported and still used,
// an impossible one (size below 7, next position not ahead) ends the walk, and
// headerCorrupt remembers either for the rest of the reader's life.
//
// The installer module must never find its own code or data as an archive, so
// the marker is never stored as one byte string (see archive_marker.h).
#pragma once

#include <stdint.h>

#include "archive/block_headers.h"
#include "archive/command_settings.h"
#include "core/growable_array.h"
#include "fileio/file_handle.h"
#include "unpack/packed_data_io.h"

constexpr uint32_t kMarkerSize = 7;
// The marker is looked for at the file's start, or with all its bytes inside
// the 1,048,560 bytes after the first 7: one read into a 1 MB buffer, less a
// margin of 16 bytes.
constexpr uint32_t kMarkerSearchBuffer = 1048576;
constexpr uint32_t kMarkerSearchSize = kMarkerSearchBuffer - 16;
// Header blocks of an archive with encrypted headers start here (from the
// marker): only the main header is readable.
constexpr uint32_t kFirstBlockAfterMain = kMarkerSize + kMainHeaderSize;
// The comment is a script and display text; a larger claim is a damaged comment.
constexpr uint32_t kMaxCommentSize = 4u << 20;

class ArchiveReader : public FileHandle {
 public:
  // settings may be null: the reader then uses its own defaults (no password).
  explicit ArchiveReader(CommandSettings *settings);
  ~ArchiveReader() override;

  // Opens the file and locates the archive (a damaged main header refuses it);
  // reports "Cannot open" or "unknown format or damaged" and returns false.
  bool OpenAndVerify(const char *narrowName, const wchar_t *wideName);
  // On a file freshly opened at position 0: finds the marker, reads and checks
  // the main header, pre-scans the leading service blocks for a comment. Leaves
  // the position at the first block after the main header.
  bool LocateAndVerify(bool tolerateCorruptMain);
  // Header bytes read; 0 at the end, for an unusable header, or when headers
  // are encrypted. The position is then after the bytes read.
  uint32_t ReadBlockHeader();
  void SeekToNextBlock();

  bool IsDirectoryEntry() const {
    return (fileHeader.flags & kEntryFlagDirectory) == kEntryFlagDirectory;
  }
  bool IsVolumeLabelEntry() const {
    return fileHeader.hostSystem <= 2 && (fileHeader.attributes & 0x08) != 0;
  }
  // Attributes of a foreign host system become plain file or folder ones.
  void MapForeignAttributes();

  // ---- comment (archive_comment.cpp) ----
  // True when the comment text is not empty. narrow receives the text as
  // stored (ANSI), wide (may be null) its wide form. The file position is the
  // same afterwards.
  bool ReadComment(GrowableArray<uint8_t> *narrow, GrowableArray<wchar_t> *wide);
  // Header bytes of the first service block with exactly this name before the
  // end block, else 0; on success the position is at its packed data.
  uint32_t FindServiceBlock(const char *name);
  // Unpacks serviceHeader's data into out (sized to the unpacked size).
  bool UnpackServiceBlockData(GrowableArray<uint8_t> *out);
  // Narrow length of the comment text, 0 on failure.
  uint32_t ReadCommentBlockText(GrowableArray<uint8_t> *narrow, GrowableArray<wchar_t> *wide);

  // ---- state ----
  PackedDataIO serviceDataIO;
  CommandSettings *settings;
  CommandSettings defaultSettings;
  uint8_t markerBuffer[kMarkerSize];
  uint32_t lastBlockType;
  CommonBlockHeader commonHeader;
  MainHeaderRecord mainHeader;
  BlockHeaderRecord fileHeader;
  EndOfArchiveRecord endOfArchive;
  BlockHeaderRecord serviceHeader;
  int64_t blockStart;
  int64_t nextBlockStart;
  uint8_t solid;
  uint8_t volume;
  uint8_t hasComment;
  uint8_t encryptedHeaders;
  uint32_t markerOffset;
  uint8_t headerCorrupt;        // set for good once any header was damaged
  uint16_t computedHeaderCrc;   // of the last header, over all bytes read
  // The last service block unpacked failed a check (header, size, data): a
  // damaged comment, told apart from none at all or an encrypted one.
  uint8_t serviceDataDamaged;
  // The last header read was a comment's that failed its full check and was
  // renamed so that no search finds it.
  bool renamedComment;
  // The pre-scan met the comment's header damaged: kept until ReadComment
  // reports it, since the renamed block is no longer found by its name.
  bool commentHeaderDamaged;

  // ---- inside the reader ----
  static bool TestMarker(const uint8_t *bytes);
  void ReportUnexpectedEnd();
  void NormaliseNameAndAttributes();

 private:
  void ReportCorruptHeader();
  void ReadEntryHeader(class HeaderBuffer &buffer, BlockHeaderRecord &record);
};
