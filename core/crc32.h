// CRC-32 (reflected polynomial 0xEDB88320, the zip/ISO-HDLC one).
// No inversions here: callers start from 0xFFFFFFFF and invert the result.
// Portable: the decoder core and the native fuzz build use it too.
#pragma once

#include <stdint.h>

extern uint32_t crc32Table[256];

void Crc32BuildTable();
uint32_t Crc32Update(uint32_t crc, const void *data, uint32_t length);
