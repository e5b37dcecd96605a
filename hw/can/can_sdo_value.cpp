// Whole-number objects of the CAN nodes over the SDO transfers (kept apart from the transfers, so a
// test standing in for the transfers gets these too).
#include "hw/can/can_bytes.h"
#include "hw/can/can_sdo.h"

int32_t can_sdo_read_value(uint8_t node, uint16_t index, uint32_t size, int32_t error_code, const char *caller,
                           uint32_t *value)
{
    uint8_t bytes[4] = {};
    const int32_t status = can_sdo_read2(node, index, 0, bytes, size < 4 ? size : 4, 1, error_code, caller);
    if (status == 0)
        *value = can_get32(bytes);
    return status;
}

int32_t can_sdo_write_value(uint8_t node, uint16_t index, uint32_t size, uint32_t value, int32_t error_code,
                            const char *caller)
{
    uint8_t bytes[4];
    can_put32(bytes, value);
    return can_sdo_write2(node, index, 0, bytes, size < 4 ? size : 4, 1, error_code, caller);
}
