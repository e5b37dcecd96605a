// Stand-ins for hardware access that has not landed yet. Each is weak, so the real one replaces it
// at link time; delete one when it lands.
#include "core/not_implemented.h"
#include "hw/can/can_events.h"
#include "hw/can/sleep_mode.h"

#define WEAK __attribute__((weak))

// The decoding of PDOs by system type comes with the CAN power-on: until then no PDO gives an event.
WEAK void can_decode_pdo(sysInfo *, const can_pdo_rec_t *, int32_t *, int32_t *count)
{
    *count = 0;
}

// Registering the program's CAN event callbacks and PDOs with the bridge library comes with the CAN
// power-on.
WEAK int32_t can_register_events(sysInfo *, uint8_t)
{
    return u_not_implemented("can_register_events");
}

// Sleep mode comes with the CAN power-on: until then no instrument has one.
WEAK int32_t sleep_mode_is_enabled(const sysInfo *) { return 0; }
WEAK void sleep_mode_start(sysInfo *) {}
WEAK bool sleep_mode_stop() { return false; }
