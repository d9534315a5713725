// Stored data: the packed bytes are the file's bytes.
//
// This is the whole work of extracting a stored entry, so it moves large
// pieces: one 64 KB read and one write per step, CRC and progress inside the
// data channel. The piece size is a trade between syscall count and the
// 50 ms keep-alive cadence of the channel.
#include "extract/stored_copy.h"

#include "core/growable_array.h"
#include "unpack/packed_data_io.h"

namespace {
const uint32_t kCopyPiece = 65536;
static_assert(kCopyPiece <= 0x7FFFFFFF, "ReadPacked returns a signed 32-bit count");
}  // namespace

void CopyStoredData(PackedDataIO *io, int64_t remaining) {
  GrowableArray<uint8_t> buffer(kCopyPiece);  // failure is the fatal memory error
  for (;;) {
    int32_t n = io->ReadPacked(buffer.data, kCopyPiece);
    if (n <= 0) break;  // 0: end of the packed data; -1: failure or next volume
    uint32_t take = uint32_t(n);
    if (remaining >= 0) {
      if (int64_t(take) > remaining) take = uint32_t(remaining);
      remaining -= take;
    }
    io->WriteUnpacked(buffer.data, take);
  }
}
