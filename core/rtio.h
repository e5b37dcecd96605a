// Register access through the register driver: the 12-byte request block, its control code, and
// opening, closing, reading and writing one 8-, 16- or 32-bit register of a board.
#pragma once

#include <cstdint>
#include <type_traits>

// The request block handed to the driver and filled by it in place (input and output alike).
struct rtioRequest {
    uint32_t operation;  // RTIO_OP_*
    uint32_t address;    // register address as the board's register map gives it
    uint32_t value;      // the value written (zero-extended), or the value read
};
static_assert(sizeof(rtioRequest) == 12 && std::is_standard_layout_v<rtioRequest>);

// Device type 0x9C4A, function 0xA00, buffered transfer, any access.
constexpr uint32_t RTIO_IOCTL_CODE = 0x9C4A2800u;

enum : uint32_t {
    RTIO_OP_READ8 = 1,
    RTIO_OP_READ16 = 2,
    RTIO_OP_READ32 = 3,
    RTIO_OP_WRITE8 = 4,
    RTIO_OP_WRITE16 = 5,
    RTIO_OP_WRITE32 = 6,
};

// Directions of rtio_in_out.
enum : uint32_t {
    RTIO_READ = 0,
    RTIO_WRITE = 1,
};

constexpr int64_t RTIO_CLOSED = -1;  // the handle slot of a closed device

// Opens board n (an in-process device registered for n, else "/dev/wrtdev<n>"); the slot is set
// to RTIO_CLOSED first. Failure: "rtio_open failed: win_err = %d" and ERR_CANT_OPEN_FILE.
int32_t rtio_open(int32_t device_number, int64_t *handle);
// Closes the device and sets the slot to RTIO_CLOSED; a closed slot gives ERR_INVALID_PARAM; a
// failed close prints "rtio_close failed: win_err = %d", gives ERR_CANT_CLOSE_DEVICE and leaves
// the slot as it was.
int32_t rtio_close(int64_t *handle);
// One register access: direction RTIO_WRITE or RTIO_READ, width 1, 2 or 4 bytes (anything else,
// or a closed handle, gives ERR_INVALID_PARAM without a request). A failed request prints
// "rtio_in_out failed: win_err = %d" and gives ERR_RTIO. On a read *value receives the value
// field of the answered block; after a failed read it is not to be used.
int32_t rtio_in_out(uint32_t direction, int64_t handle, uint32_t address, uint32_t *value, uint32_t width);

int32_t rtio_write8(int64_t handle, uint32_t address, uint8_t value);
int32_t rtio_write16(int64_t handle, uint32_t address, uint16_t value);
int32_t rtio_write32(int64_t handle, uint32_t address, uint32_t value);
// The reads keep the low 8 or 16 bits of what the device answered.
int32_t rtio_read8(int64_t handle, uint32_t address, uint8_t *value);
int32_t rtio_read16(int64_t handle, uint32_t address, uint16_t *value);
int32_t rtio_read32(int64_t handle, uint32_t address, uint32_t *value);
