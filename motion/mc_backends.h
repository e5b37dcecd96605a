// The backends as the motion function table installs them: each fills every slot of the table it
// is given for its controller kind. The Tessil controller lives in motion/tessil/, the PMAC board in
// motion/pmac/, the controller behind the motion wrapper library in motion/qsx/.
#pragma once

#include <cstdint>

struct mc_dispatch_t;
struct motionCtrlInfo;

// Fills the table for the serial Tessil controller (kind 1).
void mc_install_tessil(mc_dispatch_t *table);
// Fills the table for the PMAC board (kind 2).
void mc_install_pmac(mc_dispatch_t *table);
// Fills the table for the controller behind the motion wrapper library (kind 3).
void mc_install_qsx(mc_dispatch_t *table);

// The axes of the controller behind the motion wrapper library, asked of the library instead of
// read from a configuration file: ERR_MC_CONFIG when an axis the library labels has no pitch.
int32_t mc_load_config_bhw(motionCtrlInfo *mci);
