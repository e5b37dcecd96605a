// Node bring-up of the KQ families on the CAN bus: the KQ family (KQ6000, KQ600S, KQ700S, KQ7000,
// BorelXRICO, BorelXRGPICO) and the KQ-P family with its triple PZT (KQ600P, KQ700P).
#include "config/sb_predicates.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_ramps.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/power/inst_can.h"

namespace {

// What sets the two families apart.
struct KqFamily {
    const char *name;          // the routine's name in its product-code lines
    bool triple_pzt;           // the triple PZT is checked (KQ-P)
    bool scanner_check;        // the PI digital scanner is verified (KQ)
    bool drop_brmotor;         // a brush motor that does not come up loses its found flag (KQ)
    bool zoom_memory;          // the turret/zoom decoder is reset and the zoom read (KQ)
};

constexpr KqFamily kKq{"can_kq6000_kq7000_on", false, true, true, true};
constexpr KqFamily kKqP{"can_kq600P_or_kq700p_on", true, false, false, false};

int32_t scanner_failed()
{
    u_print_hook("Scanner verification failed. Verify connections and configuration.\n");
    return ERR_CAN_DIGITAL_SCANNER_MISSING;
}

// The PI digital scanner behind the ramp node answers.
int32_t verify_scanner(sysInfo *si)
{
    if (sb_inst_has_pi_scanner_kind2(si)) {
        float amplitude = 0;
        if (can_write_pi_ramp_select(si, 1) != NO_ERROR || can_read_pi_ramp_amplitude(si, &amplitude) != NO_ERROR)
            amplitude = 0;
        if (amplitude == 0)
            return scanner_failed();
    } else if (sb_inst_has_pi751_scanner(si)) {
        uint16_t tables = 0;
        const int32_t status = can_pi_load_ddl_tables(si, &tables);
        u_print_hook("Loaded %d PI 751 digital scanner DDL tables\n", status == NO_ERROR ? int32_t(tables) : 0);
        if (status != NO_ERROR || tables == 0)
            return scanner_failed();
    }
    return NO_ERROR;
}

// The LED's start state: dark, the selected light's PWM frequency and set-up, the default range.
int32_t led_start(sysInfo *si)
{
    const llcInfo *llc = ac_llc_selected(si);
    if (int32_t status = u_abort_after(can_write_llc(si, 0, 1)))
        return status;
    if (int32_t status = u_abort_after(can_write_llc_pwmfreq(si, llc->freq)))
        return status;
    if (int32_t status = u_abort_after(can_write_led_setup(si, llc->llcConfig)))
        return status;
    return u_abort_after(can_set_llc_range(si, -1));
}

int32_t kq_on(sysInfo *si, canInfo *ci, const KqFamily &f)
{
    if (int32_t status = u_abort_after(can_init_kq_node_availability(si)))
        return status;
    if (f.triple_pzt && si->pztEnable && !si->canNodeFound[CAN_FOUND_TRIPLE_PZT]) {
        u_log_stamped("Missing the CAN Triple PZT node\n");
        return ERR_CAN_NODE_MISSING;
    }
    if (si->dualBrushMotor && !si->canNodeFound[CAN_FOUND_DUAL_BRUSH_MOTOR]) {
        u_log_stamped("Missing the CAN Dual Brush Motor node\n");
        return ERR_CAN_NODE_MISSING;
    }
    uint32_t product = 0;
    if (!get_operational_node(si, CAN_NODE_RAMP, "CAN_NODE_ID_RAMP", &product))
        return ERR_CAN_RAMP_ERROR;
    if (int32_t status = u_abort_after(NO_ERROR))
        return status;
    if (f.triple_pzt && si->canNodeFound[CAN_FOUND_TRIPLE_PZT]) {
        if (!get_operational_node(si, CAN_NODE_TRIPLE_PZT, "CAN_NODE_ID_TRIPLEPZT", &product))
            return ERR_CAN_RAMP_ERROR;
        si->canNodeFound[CAN_FOUND_TRIPLE_PZT] = 1;
        if (int32_t status = u_abort_after(NO_ERROR))
            return status;
    }
    if (f.scanner_check) {
        if (int32_t status = u_abort_after(verify_scanner(si)))
            return status;
    }
    if (!get_operational_node(si, CAN_NODE_LED, "CAN_NODE_ID_LED", &product))
        return ERR_CAN_LED_ERROR;
    if (!can_led_product_accepted(product)) {
        u_log_stamped("%s: Invalid productID = %u for CAN_NODE_ID_LED\n", f.name, product);
        return ERR_CAN_INVALID_PRODUCTID;
    }
    ci->ledProductId = product;
    if (int32_t status = u_abort_after(NO_ERROR))
        return status;
    if (si->dualBrushMotor) {
        if (!get_operational_node(si, CAN_NODE_BRMOTOR, "CAN_NODE_ID_BRUSHMOTOR", &product)) {
            if (f.drop_brmotor)
                si->canNodeFound[CAN_FOUND_DUAL_BRUSH_MOTOR] = 0;
            return ERR_CAN_BRMOTOR_ERROR;
        }
        if (!can_brmotor_product_accepted(product)) {
            u_log_stamped("%s: Invalid productID = %u for CAN_NODE_ID_BRUSHMOTOR\n", f.name, product);
            return ERR_CAN_INVALID_PRODUCTID;
        }
        ci->productId = int32_t(product);
        if (int32_t status = u_abort_after(NO_ERROR))
            return status;
    }
    if (f.zoom_memory)
        can_zoom_memory_reset();
    if (int32_t status = u_abort_after(led_start(si)))
        return status;
    // Only a zoom has a position to read; without one the read would refuse the power-on.
    if (f.zoom_memory && si->zoomType != 0 && uint32_t(ci->productId) == CAN_BRMOTOR_PRODUCT_7) {
        int32_t position = 0;
        return u_abort_after(can_read_zoom(si, &position));
    }
    return NO_ERROR;
}

}  // namespace

int32_t can_kq6000_kq7000_on(sysInfo *si, canInfo *ci)
{
    return kq_on(si, ci, kKq);
}

int32_t can_kq600P_or_kq700p_on(sysInfo *si, canInfo *ci)
{
    return kq_on(si, ci, kKqP);
}
