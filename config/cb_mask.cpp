// The cached 8-bit mask of good pixels for the current camera mode.
#include "config/cb_bad_info.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/err.h"

namespace {

constexpr uint8_t kMaskFill = 2;

// One per process. A mask can be reused only while its matrix exists and index still names the
// current record; valid alone decides whether callers get to see it.
struct MaskCache {
    mt_matrix_t mask{};
    bool valid = false;
    int32_t index = -1;
    cb_bad_info_t record{};   // the mode fields of the record the mask was built for
};

MaskCache &cache()
{
    // Made in place, never on the heap: the power-off lets the mask go through here, also where
    // memory has run out and no mask was ever built.
    alignas(MaskCache) static unsigned char room[sizeof(MaskCache)];
    // Built once, on first use, and never destroyed, so it stays usable during program exit.
    static MaskCache *c = [] {
        auto *m = new (room) MaskCache;
        m->mask.bits = kMaskFill;
        return m;
    }();
    return *c;
}

void drop_mask(MaskCache &c)
{
    if (c.mask.matrix)
        mt_free_mask8(&c.mask);
    // Set again after the release, because the next build takes its fill value from this field.
    c.mask.bits = kMaskFill;
}

// Rates match within 0.02, so 30.00 and 30.01 are one mode and 30.00 and 30.05 are not. The
// window's origin is not compared.
bool same_mode(const cb_bad_info_t &a, const cb_bad_info_t &b)
{
    return a.grabMode == b.grabMode && a.grabUnder == b.grabUnder && a.window.width == b.window.width &&
           a.window.height == b.window.height && std::fabs(double(a.grabRate) - double(b.grabRate)) < 0.02;
}

}  // namespace

int32_t cb_mgr_clear_mask8(sysInfo *si, mt_matrix_t *mask)
{
    int32_t index = -1;
    if (int32_t status = cb_mgr_get_bad_info_index(si, &index))
        return status;
    const cb_bad_info_t &r = si->badInfo[index];
    const auto *px = static_cast<const cb_pixel_t *>(r.pixels.data);
    auto *bytes = static_cast<uint8_t *>(mask->matrix);
    int32_t stride = mt_mask8_stride(mask->window.width);
    for (uint32_t i = 0; px && bytes && i < r.pixels.count; ++i) {
        // A one-pixel window, so the relation test does the bounds check; WN_EQUAL covers a mask
        // that is itself one pixel.
        Window one{int16_t(px[i].x), int16_t(px[i].y), 1, 1};
        int rel = wn_relation(&mask->window, &one);
        if (rel != WN_CONTAINS && rel != WN_EQUAL)
            continue;
        // Offsets count from the mask's own corner: with the corner at (0, 0), pixel (3, 2) is
        // byte 2 * stride + 3.
        bytes[int64_t(px[i].y - mask->window.y) * stride + (px[i].x - mask->window.x)] = 0;
    }
    return 0;
}

int32_t cb_mgr_build_mask(sysInfo *si)
{
    MaskCache &c = cache();
    // Cleared first, so after any failure below cb_mgr_get_mask gives null instead of the earlier
    // mask.
    c.valid = false;
    int32_t index = -1;
    int32_t status = cb_mgr_get_bad_info_index(si, &index);
    if (status == 0 && (index != c.index || c.mask.matrix == nullptr)) {
        // The size after undersampling: 1024 with grabUnder 2 gives 512.
        Window w{0, 0, int16_t(si->grabSize.x / si->grabUnder), int16_t(si->grabSize.y / si->grabUnder)};
        // Carried around the resize, so the fill does not depend on what that call leaves in bits.
        uint8_t fill = c.mask.bits;
        status = mt_resize_mask8(&c.mask, &w, 0);
        c.mask.bits = fill;
        if (status == 0) {
            std::memset(c.mask.matrix, fill, size_t(c.mask.size));
            status = cb_mgr_clear_mask8(si, &c.mask);
        }
        if (status == 0) {
            c.index = index;
            c.record = si->badInfo[index];
            // The copy must not keep the pixel list: si owns it, and cb_free_bad_info would leave
            // the pointer dangling.
            c.record.pixels = mt_vector_t{};
        }
    }
    if (status == 0) {
        // Matters when the mask was reused: the same index may by now hold a record of another
        // mode.
        if (same_mode(c.record, si->badInfo[index])) {
            c.valid = true;
            return 0;
        }
        status = ERR_CAM_PED_FILE_CAMERA_MISMATCHED;
    }
    // Forgetting index and matrix makes the next call build from scratch.
    c.index = -1;
    c.record = cb_bad_info_t{};
    drop_mask(c);
    return status;
}

// The pointer leads into the cache, so a later build or cb_mgr_free changes what it shows.
const mt_matrix_t *cb_mgr_get_mask()
{
    MaskCache &c = cache();
    return c.valid ? &c.mask : nullptr;
}

// A null si still drops the mask. index stays as it was, but the missing matrix forces the next
// build.
void cb_mgr_free(sysInfo *si)
{
    if (si)
        cb_free_bad_info(si);
    MaskCache &c = cache();
    c.valid = false;
    if (c.mask.matrix)
        drop_mask(c);
}
