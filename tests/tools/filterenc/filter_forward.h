// Forward transforms of the standard filters: what the compressor applies to
// data before it sends a filter record for it. Applying the decoder's filter
// to the result must give back the original, which is what the round-trip
// tests check. Written from the filter formats, independently of the
// decoder's filters (no shared code).
#pragma once

#include <stdint.h>

#include <vector>

namespace filterenc {

// x86 call (E8) or call/jump (E8, E9) operands made absolute, in place.
// `position` is the output position of data[0] in the entry.
void ForwardX86(uint8_t *data, uint32_t size, uint32_t position, bool jumpsToo);

// IA-64 branch targets made absolute (bundle number added), in place.
void ForwardIa64(uint8_t *data, uint32_t size, uint32_t position);

// 24-bit image with `rowBytes` bytes per row (a multiple of 3), green
// subtracted from red and blue from byte `greenStart` on. The filter record
// then carries R0 = rowBytes + 3 and R1 = greenStart.
std::vector<uint8_t> ForwardRgb(const uint8_t *data, uint32_t size, uint32_t rowBytes,
                                uint32_t greenStart);

// Interleaved audio with `channels` channels (R0).
std::vector<uint8_t> ForwardAudio(const uint8_t *data, uint32_t size, uint32_t channels);

// Interleaved bytes with `channels` channels (R0).
std::vector<uint8_t> ForwardDelta(const uint8_t *data, uint32_t size, uint32_t channels);

// Escape code: byte 2 becomes 02 02; a byte b for which `escape`[b] is set
// becomes 02 (b + 0x20) where that second byte is not 2. `escape` may be null.
std::vector<uint8_t> ForwardEscape(const uint8_t *data, uint32_t size, const bool *escape);

// The transform of standard filter `kind` (1..7, as FilterRecordPlanner
// numbers them) with the record's R0 and R1; `position` is the block's output
// position in the entry (x86, IA-64).
std::vector<uint8_t> ForwardStandard(int kind, const std::vector<uint8_t> &data, uint32_t r0, uint32_t r1,
                                     uint32_t position);

}  // namespace filterenc
