// Code lengths and canonical codes for the test encoders: Huffman lengths
// limited to a maximum (frequencies are halved until the tree fits), and the
// canonical assignment the format uses (shorter codes first, then by symbol).
#pragma once

#include <stdint.h>

#include <vector>

namespace lzenc {

// Lengths for freq[0..n-1]; unused symbols get 0, a lone used symbol gets 1.
std::vector<uint8_t> HuffmanLengths(const uint32_t *freq, uint32_t n, uint32_t maxLength);

// Canonical codes for the lengths (code of symbol i in its low lengths[i] bits).
std::vector<uint32_t> CanonicalCodes(const uint8_t *lengths, uint32_t n);

}  // namespace lzenc
