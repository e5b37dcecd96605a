// Register access: one request block for the process, handed to an in-process device or to the
// host's register driver.
#include "core/rtio.h"

#include <cerrno>
#include <climits>

#include "core/err.h"
#include "core/hooks.h"
#include "core/rtio_devices.h"
#include "platform/register_device.h"

namespace {

// Handles of in-process devices lie far above any descriptor: the base plus the board number
// taken as 32 unsigned bits.
constexpr int64_t kInProcessBase = int64_t(1) << 40;

// The one request block (all register access happens on one thread).
rtioRequest g_request;

// The range is exactly 2^32 wide, one handle for each 32-bit board number, and starts above
// INT_MAX, so no handle passes both this test and descriptor.
bool in_process(int64_t handle)
{
    return handle >= kInProcessBase && handle < kInProcessBase + (int64_t(1) << 32);
}

// Undoes the sum made in rtio_open. Board -1 becomes the base + 4294967295 there, and the two
// casts bring it back to -1.
int32_t device_number_of(int64_t handle)
{
    return static_cast<int32_t>(static_cast<uint32_t>(handle - kInProcessBase));
}

bool descriptor(int64_t handle)
{
    return handle >= 0 && handle <= INT_MAX;
}

// Hands status back so that a caller can log and return in one statement; error is printed but not
// returned.
int32_t report(const char *function, int error, int32_t status)
{
    u_print_hook("%s failed: win_err = %d\n", function, error);
    return status;
}

uint32_t operation_of(uint32_t direction, uint32_t width)
{
    uint32_t read_op = width == 1 ? RTIO_OP_READ8 : width == 2 ? RTIO_OP_READ16 : RTIO_OP_READ32;
    // The write codes follow the read codes in the same width order, so adding 3 turns a 16-bit
    // read (2) into a 16-bit write (5).
    return direction == RTIO_WRITE ? read_op + 3 : read_op;
}

// Sends the request block; 0 or the error number of the failure.
int send_request(int64_t handle)
{
    if (in_process(handle)) {
        rtio_device_fn handler;
        void *context;
        // Looked up again for each request, so a device unregistered after rtio_open gives ENODEV
        // instead of a call to its old handler.
        if (!rtio_find_device(device_number_of(handle), &handler, &context))
            return ENODEV;
        return handler(context, RTIO_IOCTL_CODE, &g_request);
    }
    if (!descriptor(handle))
        return EBADF;
    return pl_regdev_control(handle, RTIO_IOCTL_CODE, &g_request);
}

}  // namespace

int32_t rtio_open(int32_t device_number, int64_t *handle)
{
    *handle = RTIO_CLOSED;
    rtio_device_fn handler;
    void *context;
    // In-process devices come first, so a registered one hides a host device with the same number.
    if (rtio_find_device(device_number, &handler, &context)) {
        *handle = kInProcessBase + static_cast<uint32_t>(device_number);
        return NO_ERROR;
    }
    int64_t fd = RTIO_CLOSED;
    int error = pl_regdev_open(device_number, &fd);
    if (error != 0)
        return report("rtio_open", error, ERR_CANT_OPEN_FILE);
    *handle = fd;
    return NO_ERROR;
}

int32_t rtio_close(int64_t *handle)
{
    if (*handle == RTIO_CLOSED)
        return ERR_INVALID_PARAM;
    // An in-process handle has nothing to release and is just marked closed. When closing a
    // descriptor fails, the handle keeps its value.
    if (!in_process(*handle)) {
        int error = descriptor(*handle) ? pl_regdev_close(*handle) : EBADF;
        if (error != 0)
            return report("rtio_close", error, ERR_CANT_CLOSE_DEVICE);
    }
    *handle = RTIO_CLOSED;
    return NO_ERROR;
}

int32_t rtio_in_out(uint32_t direction, int64_t handle, uint32_t address, uint32_t *value, uint32_t width)
{
    if (handle == RTIO_CLOSED || (width != 1 && width != 2 && width != 4) ||
        (direction != RTIO_READ && direction != RTIO_WRITE))
        return ERR_INVALID_PARAM;
    // Width 1 gives 0xFF and width 2 gives 0xFFFF. Width 4 has its own case because shifting a
    // 32-bit value by 32 is undefined.
    uint32_t mask = width == 4 ? 0xFFFFFFFFu : (uint32_t(1) << (8 * width)) - 1;
    g_request.operation = operation_of(direction, width);
    g_request.address = address;
    g_request.value = direction == RTIO_WRITE ? (*value & mask) : 0;
    // g_request is shared by all accesses, so its fields must be set before this call and the
    // answer taken before the next one.
    int error = send_request(handle);
    if (error != 0)
        return report("rtio_in_out", error, ERR_RTIO);
    if (direction == RTIO_READ)
        *value = g_request.value;
    return NO_ERROR;
}

int32_t rtio_write8(int64_t handle, uint32_t address, uint8_t value)
{
    uint32_t v = value;
    return rtio_in_out(RTIO_WRITE, handle, address, &v, 1);
}

int32_t rtio_write16(int64_t handle, uint32_t address, uint16_t value)
{
    uint32_t v = value;
    return rtio_in_out(RTIO_WRITE, handle, address, &v, 2);
}

int32_t rtio_write32(int64_t handle, uint32_t address, uint32_t value)
{
    return rtio_in_out(RTIO_WRITE, handle, address, &value, 4);
}

int32_t rtio_read8(int64_t handle, uint32_t address, uint8_t *value)
{
    // After a failed access v is still 0 if the request was refused early, and the caller's value
    // is overwritten whatever the status; rtio_read32 instead leaves it untouched on failure.
    uint32_t v = 0;
    int32_t status = rtio_in_out(RTIO_READ, handle, address, &v, 1);
    *value = static_cast<uint8_t>(v & 0xFF);
    return status;
}

int32_t rtio_read16(int64_t handle, uint32_t address, uint16_t *value)
{
    uint32_t v = 0;
    int32_t status = rtio_in_out(RTIO_READ, handle, address, &v, 2);
    *value = static_cast<uint16_t>(v & 0xFFFF);
    return status;
}

int32_t rtio_read32(int64_t handle, uint32_t address, uint32_t *value)
{
    return rtio_in_out(RTIO_READ, handle, address, value, 4);
}
