// Little-endian object values as the CAN nodes carry them.
#pragma once

#include <cstdint>
#include <cstring>

// Converts 16-bit, 32-bit and float values to and from little-endian bytes by shifting, so the
// result does not depend on the host's byte order.
inline void can_put16(uint8_t *b, uint16_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

inline uint16_t can_get16(const uint8_t *b)
{
    return uint16_t(b[0] | b[1] << 8);
}

inline void can_put32(uint8_t *b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

inline uint32_t can_get32(const uint8_t *b)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
    // int.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void can_put_float(uint8_t *b, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    can_put32(b, bits);
}

inline float can_get_float(const uint8_t *b)
{
    const uint32_t bits = can_get32(b);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
