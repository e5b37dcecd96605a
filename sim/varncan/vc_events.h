// The substitute's side of the PDOs and emergencies: the registered COB-IDs, the PDOs received and
// not yet fetched, and the thread that takes what the world's nodes send and calls the program back.
#pragma once

#include <cstdint>

#include "sim/varncan/vc_api.h"

// None of these lets an exception out: false when memory (or a thread) could not be had.
bool vc_register_pdo(uint32_t cob_id);
void vc_unregister_pdos();
// Starts the callback thread with these callbacks, or (both null) stops it and returns once it has
// ended, so that no callback runs after the call. False when the thread cannot be started.
bool vc_set_callbacks(VcPdoCallback pdo, VcEmcyCallback emcy);
// The oldest PDO received: false when none is waiting.
bool vc_take_pdo(VcPdo *pdo);
