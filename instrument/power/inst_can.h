// CAN instrument power: the bridge found on the network by its MAC address, the nodes of each
// instrument family found and brought to their start state, and the pause every wait of the power-on
// makes. can_inst_on, can_inst_off and can_check_bridge_status are in inst_families.h.
#pragma once

#include <cstdint>

struct sysInfo;
struct canInfo;

// The pseudo handle of the CAN bridge's entry in the device table ("CAN").
constexpr int64_t CAN_DEVICE_HANDLE = 0x43414E;

// Node numbers of the power-on beyond those of hw/can/.
constexpr uint8_t CAN_NODE_TRIPLE_PZT = 62;
constexpr uint8_t CAN_NODE_LARGE_APERTURE = 52;

// Finds the bridge of ci's MAC address among those on the network (three enumerations, 2 s apart)
// and stores its IP address in ci: 0, ERR_CAN_FINDING_BRIDGE or ERR_CAN_MACADDRESS_ERROR.
int32_t find_bridge(canInfo *ci);

// The CAN instrument families: the KQ family (KQ6000, KQ600S, KQ700S, KQ7000, BorelXRICO,
// BorelXRGPICO), the KQ-P family (KQ600P, KQ700P) and the HVT-CAN family (HvtCan, ArdenPH, RdxCan,
// LMW_CAN, WsHvtCan, TRU_CAN). None: not a CAN system.
enum class CanFamily { None, Kq, KqP, HvtCan };
CanFamily can_family_of(int32_t system);

// ---- node bring-up by family ----
// Lists the ramp, LED, dual brush motor and triple PZT nodes; sets the found flags of the last two.
int32_t can_init_kq_node_availability(sysInfo *si);
// The node is on the bus (find_node), becomes operational (wait_for_node_operational) and tells its
// product code (stored in *product).
bool get_operational_node(sysInfo *si, uint8_t node, const char *name, uint32_t *product);
bool find_node(uint8_t node, const char *name);
// Up to 10 reads of the node's state, 200 ms apart.
bool wait_for_node_operational(uint8_t node, const char *name);
int32_t can_kq6000_kq7000_on(sysInfo *si, canInfo *ci);
int32_t can_kq600P_or_kq700p_on(sysInfo *si, canInfo *ci);
int32_t can_hvt_on(sysInfo *si, canInfo *ci);

// The power-off's steps, without its line: the nodes put in their safe state, the sleep mode and
// gain control ended, the bridge left untriggered and disconnected, and what the power-on found of it
// forgotten. Every step runs; the first failure is returned. A failed power-on takes them too.
int32_t can_off_steps(sysInfo *si);

// ---- private to the CAN power files ----
// A pause of the power-on: the library clock's sleep, then the yield hook.
void can_power_pause(int64_t milliseconds);
// Whether an LED or brush-motor product code is one the program knows.
bool can_led_product_accepted(uint32_t product);
bool can_brmotor_product_accepted(uint32_t product);
