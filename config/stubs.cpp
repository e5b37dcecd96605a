// Stand-ins for configuration operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "config/cb_bad_info.h"
#include "core/not_implemented.h"

#define WEAK __attribute__((weak))

WEAK int32_t cb_mgr_load(sysInfo *si)
{
    return si == nullptr || !si->cameraBpix ? 0 : u_not_implemented("cb_mgr_load");
}
WEAK int32_t cb_mgr_tag_frame8(sysInfo *, mt_frame_buf_t *, int32_t) { return u_not_implemented("cb_mgr_tag_frame8"); }
WEAK int32_t cb_mgr_tag_frame16(sysInfo *, mt_matrix_t *, int32_t) { return u_not_implemented("cb_mgr_tag_frame16"); }
WEAK int32_t cb_mgr_build_mask(sysInfo *) { return u_not_implemented("cb_mgr_build_mask"); }
// No mask is ever valid until the manager lands.
WEAK const mt_matrix_t *cb_mgr_get_mask()
{
    return nullptr;
}
