// The PDOs a system type needs, registered with the bridge library at the events' registration.
#include "core/err.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_events.h"
#include "hw/can/can_pdo_groups.h"
#include "hw/can/enc_zoom_can.h"

int32_t can_register_pdos_by_system(sysInfo *si)
{
    // Each family is asked for on its own: a refused one leaves the others' events working.
    const can_pdo_groups_t groups = can_pdo_groups(si);
    if (groups.turret_zoom)
        can_register_turret_zoom_pdos(si);
    if (groups.enc_zoom)
        hvt_enc_zoom_register_pdo(si);
    if (groups.wands)
        can_wand_register_pdos();
    if (groups.ndw)
        can_ndw_register_pdo();
    if (groups.rs)
        can_rs_register_pdo();
    return NO_ERROR;
}
