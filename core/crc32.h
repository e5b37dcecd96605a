// CRC-32 of a byte buffer: reflected polynomial 0xEDB88320, start 0, no final inversion.
#pragma once

#include <cstdint>

// An empty buffer gives 0; "abc" gives 0xCA6598D0.
uint32_t crc32_buffer(uint32_t len, const void *bytes);
// Continues a CRC over further bytes: crc32_update(crc32_buffer(a), b) is the CRC of a then b.
uint32_t crc32_update(uint32_t crc, uint32_t len, const void *bytes);
