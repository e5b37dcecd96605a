// The QSX controller's home states read again from the library, alone in its file so that a test
// of the position instruments (which ask for it after an interferometer reset) can stand in for it.
#include "core/err.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"

int32_t mc_update_home_states_qsx(motionCtrlInfo *mci)
{
    const char *name = "mc_update_home_states_qsx";
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(name, st, mci != nullptr ? mci->handle : MC_CLOSED);
    for (uint16_t i = 0; i < MC_QSX_AXES; ++i) {
        uint16_t state = 0;
        if (mci->axis[i].motor_num > 0) {
            if (int32_t st = mc_qsx_map_error(mc_qsx.GetHomeState_BHW(mci->handle, i, &state)))
                return mc_qsx_failed(name, st, mci->handle);
        }
        mci->axis[i].home = uint8_t(state & 0xFF);
    }
    return 0;
}
