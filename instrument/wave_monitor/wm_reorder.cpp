// Turning a ring of frames in place so that a given frame comes first, by the cycles of the rotation.
#include <cstring>
#include <numeric>

#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "instrument/wave_monitor/wm_grab.h"

int32_t ac_wm_reorder_frames(mt_frame_buf_t *fb, int32_t k)
{
    if (k == 0)
        return NO_ERROR;
    if (fb == nullptr)
        return ERR_INVALID_PARAM;
    const int32_t n = fb->n_buckets;
    if (k < 0 || k >= n)
        return ERR_PARAM_OUT_OF_RANGE;
    const size_t bytes = size_t(fb->stored.width) * size_t(fb->stored.height) * fb->elem_size;
    auto *spare = static_cast<uint8_t *>(u_malloc_hook(bytes > 0 ? bytes : 1));
    if (spare == nullptr)
        return ERR_NO_MEM;
    // Frame j goes to (j - k) mod n: position i takes frame (i + k) mod n. The rotation splits into
    // gcd(n, k) cycles; each is walked once with its first frame held aside.
    const int32_t cycles = std::gcd(n, k);
    for (int32_t start = 0; start < cycles; ++start) {
        std::memcpy(spare, mt_fb_frame(fb, start), bytes);
        int32_t i = start;
        for (;;) {
            int32_t next = (i + k) % n;
            if (next == start)
                break;
            std::memcpy(mt_fb_frame(fb, i), mt_fb_frame(fb, next), bytes);
            i = next;
        }
        std::memcpy(mt_fb_frame(fb, i), spare, bytes);
    }
    u_free_hook(spare);
    return NO_ERROR;
}
