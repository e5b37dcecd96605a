// Creation, release and presence test of the HVT encoded-zoom sub-record.
#include "config/enc_zoom.h"

#include <cstdlib>

#include "core/err.h"
#include "core/hooks.h"

// Manages the zoom sub-record through the system record's one pointer: creation keeps an existing
// sub-record, release may be repeated, and presence also needs bit 0, which a fresh zero-filled
// one lacks.
int32_t hvt_enc_zoom_alloc(sysInfo *si)
{
    if (si->hvtEncZoom)
        return NO_ERROR;
    auto *z = static_cast<hvtEncZoomInfo *>(u_calloc_hook(1, sizeof(hvtEncZoomInfo)));
    if (!z)
        return ERR_NO_MEM;
    si->hvtEncZoom = z;
    return NO_ERROR;
}

void hvt_enc_zoom_free(sysInfo *si)
{
    hvtEncZoomInfo *z = si->hvtEncZoom;
    if (!z)
        return;
    mt_free_pairs(&z->calTable);
    // Standard allocator's texts; the hooks free only the sub-record.
    std::free(z->calFile);
    std::free(z->loadedPath);
    u_free_hook(z);
    si->hvtEncZoom = nullptr;
}

bool hvt_enc_zoom_present(const sysInfo *si)
{
    return si && si->hvtEncZoom && (si->hvtEncZoom->config & 1) != 0;
}
