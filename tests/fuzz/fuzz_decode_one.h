// One fuzz case of the decoder: the shared body of the libFuzzer target and
// of the regression replay under Wine.
//
// Input layout: byte 0 = mode (bit 0: decode the stream a second time as a
// solid continuation; bits 1-2: read chunk 0, 1, 7 or 4096 bytes; bit 3:
// version 36 instead of 29), bytes 1-3 = expected size (little-endian,
// at most 16 MB), then the packed stream.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Decodes the case (decoder state as if fresh); returns the bytes written.
uint64_t DecodeFuzzInput(const uint8_t *data, size_t size);
