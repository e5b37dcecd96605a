// Hexadecimal byte texts and phase-resolution names for the record dumps.
#include "core/hex_text.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Shared by the hex functions here: each call overwrites the text the previous one returned, so
// two results cannot be used in one print.
char hex_buffer[100];
char phase_res_buffer[32];

// Most significant byte first, whatever the host's byte order.
const char *hex_msb_first(const unsigned char *bytes, int size)
{
    // Starts at the last byte and steps backwards.
    if constexpr (std::endian::native == std::endian::little)
        return u_hex_text(bytes + size - 1, size, -1);
    else
        return u_hex_text(bytes, size, 1);
}

}  // namespace

const char *u_hex_text(const void *address, int count, int stride)
{
    if (count < 0)
        count = 0;
    // Prefix, digits and terminator must fit: 48 bytes need 99 characters, 49 would need 101 and
    // give "0x*". The 64-bit product cannot overflow for a huge count.
    if (int64_t(count) * 2 + 3 > 99) {
        std::snprintf(hex_buffer, sizeof hex_buffer, "0x*");
        return hex_buffer;
    }
    const auto *p = static_cast<const unsigned char *>(address);
    char *out = hex_buffer;
    *out++ = '0';
    *out++ = 'x';
    // Each terminator is overwritten by the next pair of digits.
    for (int i = 0; i < count; ++i, p += stride, out += 2)
        std::snprintf(out, 3, "%2.2X", unsigned(*p));
    *out = '\0';
    return hex_buffer;
}

const char *u_hex_float(float value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    // 1.0f gives 0x3F800000.
    return hex_msb_first(bytes, int(sizeof value));
}

const char *u_hex_double(double value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return hex_msb_first(bytes, int(sizeof value));
}

const char *u_phase_res_name(int selector)
{
    static const char *const names[] = {"LO", "HI", "SUPER"};
    // Out-of-range selectors keep their number, as in "UNKNOWN (7)".
    const char *name = selector >= 0 && selector <= 2 ? names[selector] : "UNKNOWN";
    std::snprintf(phase_res_buffer, sizeof phase_res_buffer, "%s (%d)", name, selector);
    return phase_res_buffer;
}
