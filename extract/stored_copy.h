// The copy of a stored (method '0') entry through the data channel; used by
// the extraction and by the comment reader.
#pragma once

#include <stdint.h>

class PackedDataIO;

// Copies the entry's packed bytes to the output in 64 KB pieces, at most
// `remaining` bytes (a negative count means no limit). Packed bytes past that
// count are still read, so progress runs to the block's end.
void CopyStoredData(PackedDataIO *io, int64_t remaining);
