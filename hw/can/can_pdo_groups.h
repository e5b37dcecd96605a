// Which node families' PDOs a system type listens to: what the registration asks the bridge for
// and what the decoder hands each PDO to.
#pragma once

struct sysInfo;

struct can_pdo_groups_t {
    bool turret_zoom;   // the dual brush motor's turret and zoom
    bool enc_zoom;      // the HVT encoded zoom
    bool wands;
    bool ndw;           // the ND wheel
    bool rs;            // the ring/spot disk
};

// None for a system without a CAN instrument board or of another type.
can_pdo_groups_t can_pdo_groups(const sysInfo *si);
