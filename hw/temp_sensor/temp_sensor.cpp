// The configuration the temperature controller gets at power-on.
#include "hw/temp_sensor/temp_comm.h"

#include <cstring>

#include "core/hooks.h"
#include "core/util_time.h"

int32_t temp_sensor_configure(int64_t handle)
{
    static const char *const kSettings[] = {"IM0002.", "QD0002.", "Q10000.", "IM0000."};
    for (const char *setting : kSettings) {
        char text[TEMP_STR_MAX_LEN];
        std::strcpy(text, setting);
        int32_t status = u_abort_after(temp_comm_write(handle, text, int32_t(std::strlen(text)), TEMP_MSG_WRITE));
        if (status != 0)
            return status;
    }
    // The controller needs this long before it takes its new mode; a power-on stopped meanwhile
    // closes the line, so the settle need not be waited out.
    return u_wait_ms(5000);
}
