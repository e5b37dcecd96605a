// The displacement-measuring interferometer node (48).
#include "hw/can/can_dmi.h"

#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_bytes.h"
#include "hw/can/can_sdo.h"

namespace {

// Talks to the interferometer node over SDO: axis positions and presets, the status word, the
// capture buffer and the reset. Transfers share two helpers that fix the node and its error code,
// and commands are 16-bit words written to object 0x2100. Scalars are little-endian, whereas
// capture entries arrive most significant byte first.
constexpr uint32_t kHomeRequired = 1u << 22;
constexpr int32_t kResetReads = 10;

int32_t read(uint16_t index, uint8_t sub, void *b, uint32_t size, const char *caller)
{
    return can_sdo_read2(CAN_NODE_DMI, index, sub, b, size, 1, ERR_CAN_SDO_DMI_ERROR, caller);
}

int32_t write(uint16_t index, uint8_t sub, const void *b, uint32_t size, const char *caller)
{
    return can_sdo_write2(CAN_NODE_DMI, index, sub, b, size, 1, ERR_CAN_SDO_DMI_ERROR, caller);
}

int32_t write_command(uint16_t command, const char *caller)
{
    uint8_t b[2];
    can_put16(b, command);
    return write(0x2100, 0, b, 2, caller);
}

}  // namespace

int32_t can_dmi_read_pos(int32_t axis, int32_t *position)
{
    *position = 0;
    uint8_t b[4] = {};
    int32_t status = read(0x6020, axis == 1 ? 1 : 2, b, 4, "can_dmi_read_pos");
    // A failed read leaves the 0 set at the start, so check the status before using the position.
    // The cast restores the sign: 0xFFFFFFFF reads as -1.
    if (status == NO_ERROR)
        *position = int32_t(can_get32(b));
    return status;
}

int32_t can_dmi_preset_pos(int32_t axis, int32_t value)
{
    uint8_t b[4];
    can_put32(b, uint32_t(value));
    return write(0x6010, axis == 1 ? 1 : 2, b, 4, "can_dmi_preset_pos");
}

int32_t can_dmi_read_all_status(uint32_t *status)
{
    *status = 0;
    uint8_t b[4] = {};
    int32_t err = read(0x1002, 0, b, 4, "can_dmi_read_all_status");
    if (err == NO_ERROR)
        *status = can_get32(b);
    return err;
}

int32_t can_dmi_read_home_required(uint8_t *required)
{
    *required = 1;
    uint32_t status = 0;
    int32_t err = can_dmi_read_all_status(&status);
    // The answer starts as 1, so a failed status read reports homing as required. A status of
    // 0x00400000 has bit 22 set and gives 1.
    if (err == NO_ERROR)
        *required = (status & kHomeRequired) ? 1 : 0;
    return err;
}

int32_t can_dmi_reset_home_required()
{
    return write_command(64, "can_dmi_reset_home_required");
}

int32_t can_dmi_read_capture_buffer_count(uint32_t *count)
{
    uint8_t b[4] = {};
    int32_t err = read(0x2002, 3, b, 4, "can_dmi_read_capture_buffer_count");
    if (err == NO_ERROR)
        *count = can_get32(b);
    return err;
}

int32_t can_dmi_read_capture_buffer_array(uint32_t *entries, int32_t count)
{
    // The transfer goes through a buffer of CAN_DMI_CAPTURE_MAX entries: more cannot be read.
    if (count < 0 || count > CAN_DMI_CAPTURE_MAX)
        return ERR_PARAM_OUT_OF_RANGE;
    // Entries are collected as raw bytes first, so a failed read leaves the caller's array
    // unchanged. The largest count takes 65536 bytes.
    std::vector<uint8_t> bytes(size_t(count) * 4);
    int32_t err = read(0x2002, 4, bytes.data(), uint32_t(bytes.size()), "can_dmi_read_capture_buffer_array");
    if (err != NO_ERROR)
        return err;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t *b = &bytes[size_t(i) * 4];
        // Bytes 12 34 56 78 (hex) give 0x12345678; can_get32 would reverse them.
        entries[i] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    }
    return NO_ERROR;
}

int32_t can_dmi_reset()
{
    static const char kName[] = "can_dmi_reset";
    int32_t err = write_command(0x8000, kName);
    if (err != NO_ERROR)
        return err;
    for (int32_t i = 0; i < kResetReads; ++i) {
        // The wait comes before each read, giving the node 50 ms after the command before the
        // first poll.
        u_sleep_ms(50);
        uint8_t busy = 0;
        err = read(0x2000, 0, &busy, 1, kName);
        // Bit 0 clear ends the wait. busy starts at 0 in each round, so a failed read that leaves
        // it untouched also ends the loop and returns its error.
        if (!(busy & 1))
            return err;
    }
    char stamp[40];
    u_timestamp(stamp);
    u_print_hook("%s %s: not ready after %d iterations\n", stamp, kName, kResetReads + 1);
    return ERR_HW_FAIL;
}
