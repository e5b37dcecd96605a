// Byte-order reversal, point rotation, file copying and long writes.
#include "core/util_file.h"

#include "core/err.h"
#include "core/file_replace.h"
#include "core/hooks.h"
#include "platform/file_open.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

void u_swap_bytes(void *address, int size)
{
    if (size != 2 && size != 4 && size != 8) {
        u_print_hook("u_swap_bytes: n=%d\n", size);
        std::abort();
    }
    auto *bytes = static_cast<unsigned char *>(address);
    for (int i = 0, j = size - 1; i < j; ++i, --j)
        std::swap(bytes[i], bytes[j]);
}

void u_rotate_point(double *x, double *y, double cx, double cy, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    double dx = *x - cx, dy = *y - cy;
    *x = c * dx - s * dy + cx;
    *y = s * dx + c * dy + cy;
}

int32_t u_copy_file(const char *source, const char *destination)
{
    int failure = 0;
    FILE *in = source ? pl_fopen(source, "rb") : nullptr;   // a FIFO without a writer reads as empty
    if (!in) {
        failure = source ? errno : EINVAL;
    } else {
        // The copy takes the destination's place only once it is whole.
        u_replace_t out;
        if (!destination) {
            failure = EINVAL;
        } else if (!u_replace_begin(&out, destination)) {
            failure = errno;
        } else {
            char buf[65536];
            size_t n;
            while (!failure && (n = std::fread(buf, 1, sizeof buf, in)) > 0) {
                if (std::fwrite(buf, 1, n, out.f) != n) {
                    failure = errno ? errno : EIO;
                } else if (u_abort_requested() != 0) {
                    // An endless source (a device) is copied until the user stops it; the copy
                    // is abandoned and the destination stays as it was.
                    std::fclose(in);
                    return ERR_WEXHAVEN_ABORTED;
                }
            }
            if (!failure && std::ferror(in))
                failure = errno ? errno : EIO;
            if (!failure && !u_replace_commit(&out))
                failure = errno ? errno : EIO;
        }
        std::fclose(in);
    }
    if (failure) {
        u_print_hook("u_copy_file failed: win_err = %d\n", failure);
        return ERR_CANT_WRITE_FILE;
    }
    return 0;
}

int32_t u_write_block(const void *data, size_t count, FILE *stream)
{
    constexpr size_t PIECE = size_t(1) << 20;
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t done = 0; done < count;) {
        const size_t n = count - done < PIECE ? count - done : PIECE;
        if (std::fwrite(bytes + done, 1, n, stream) != n)
            return ERR_CANT_WRITE_FILE;
        done += n;
        if (done < count && u_abort_requested() != 0)
            return ERR_WEXHAVEN_ABORTED;
    }
    return 0;
}
