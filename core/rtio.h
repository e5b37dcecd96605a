// Register access through the register I/O driver: the request block and the one control code.
#pragma once

#include <cstdint>

// One register access: operation 1, 2, 3 read 8, 16, 32 bits; 4, 5, 6 write them. The block is
// filled in place: a read stores the value read in value.
struct rtioRequest {
    uint32_t operation;
    uint32_t address;
    uint32_t value;
};
static_assert(sizeof(rtioRequest) == 12, "the request block is 12 bytes");

constexpr uint32_t RTIO_IOCTL_CODE = 0x9C4A2800u;
