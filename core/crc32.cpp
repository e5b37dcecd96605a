// CRC-32 used to compare matrix data in record dumps (start 0, no final inversion).
#include "core/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> make_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

// Built once at compile time: the same table on every call, and no shared
// state to race on.
constexpr std::array<uint32_t, 256> crc_table = make_table();

}  // namespace

uint32_t crc32_buffer(uint32_t len, const void *bytes) { return crc32_update(0, len, bytes); }

uint32_t crc32_update(uint32_t crc, uint32_t len, const void *bytes)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (uint32_t i = 0; i < len; i++)
        crc = (crc >> 8) ^ crc_table[(crc ^ p[i]) & 0xFF];
    return crc;
}
