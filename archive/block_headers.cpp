// Constructors of the block-header records and the name comparison.
#include "archive/block_headers.h"

#include <string.h>

MainHeaderRecord::MainHeaderRecord()
    : CommonBlockHeader{0, kMainHead, 0, kMainHeaderSize},
      signaturePosHigh(0),
      signaturePos(0),
      encryptionVersion(0) {}

EndOfArchiveRecord::EndOfArchiveRecord()
    : CommonBlockHeader{0, kEndHead, 0, kCommonHeaderSize}, archiveCrc(0), volumeIndex(0) {}

// Type and header size start at zero, so a record the reader never filled matches no block type.
BlockHeaderRecord::BlockHeaderRecord()
    : CommonBlockHeader{0, 0, 0, 0},
      packSizeLow(0),
      unpSizeLow(0),
      hostSystem(0),
      dataCrc(0),
      dosTime(0),
      unpackVersion(0),
      method(0),
      nameLength(0),
      attributes(0),
      packSizeHigh(0),
      unpSizeHigh(0),
      packedSize(0),
      unpackedSize(0) {
  // Both names start empty, so NameEquals on an unused record matches only an empty text.
  name[0] = 0;
  wideName[0] = 0;
  // Zeroed only here: a later header without the salt flag leaves the previous block's salt in
  // place.
  memset(salt, 0, sizeof salt);
}

bool BlockHeaderRecord::NameEquals(const char *text) const { return strcmp(name, text) == 0; }
