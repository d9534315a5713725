// CommandSettings: the settings of one archive operation.
//
// Where outputs go, the password, how existing files are treated, which
// entries are selected and which stored times and attributes are restored.
// It is the base of the one global ExtractionCommand, and every ArchiveReader
// keeps a default copy for when it is made without settings. A plain record:
// Reset zeroes every byte and sets the one non-zero default; the destructor
// wipes the record so that the password does not stay in memory.
#pragma once

#include <stdint.h>

class CommandSettings {
 public:
  char destPath[1024];          // narrow prefix of every output name; empty here
  wchar_t destPathWide[1024];   // its wide twin
  wchar_t password[128];        // for encrypted entries and comments
  int32_t overwriteMode;        // 0 ask, 1 replace, 2 skip, 3 numbered name, 4 ask
  uint8_t clearArchiveAttr;     // drop attribute 0x20 from stored attributes
  uint8_t freshenOnly;          // only existing, older outputs (script Update=F)
  uint8_t updateNewer;          // new entries and older outputs (script Update=U)
  int32_t pathMode;             // 0: stored folders are kept
  int32_t scanAllEntries;       // 0: an archive may end once every exact mask matched
  uint8_t assumeYes;            // replace existing files without asking
  uint8_t keepDamaged;          // keep an output whose CRC check failed
  uint8_t shareArchiveWrite;    // open the archive sharing write access
  uint8_t noAttributes;         // do not apply stored attributes
  uint8_t testOnly;             // decode without writing outputs
  int32_t versionSelect;        // 0: versioned names only when a mask names them
  int32_t modifiedTimeMode;     // non-zero: apply the stored modification time
  int32_t createdTimeMode;      // the same for the creation time
  int32_t accessedTimeMode;     // the same for the last-access time

  CommandSettings() { Reset(); }
  ~CommandSettings();

  // Every byte zero, then modifiedTimeMode 4.
  void Reset();
};
