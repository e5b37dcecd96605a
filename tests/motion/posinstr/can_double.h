// A stand-in for the CAN bridge in a test program: the SDO transfers and the interferometer node's
// operations answered from an object table, each logged ("R 48 2190/0", "W 12 2240/0 0"), with
// refusals on chosen objects. The definitions replace the library's stand-ins at link time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/err.h"
#include "motion/posinstr/pi_can.h"

namespace can_double {

using Key = std::tuple<uint8_t, uint16_t, uint8_t>;

struct Bus {
    std::map<Key, uint32_t> objects;
    std::set<Key> refused;
    std::vector<std::string> log;
    uint32_t dmi_status = 2 | (4 << 6) | 4;   // reference, both channels' measurement signals
    int32_t dmi_count[3] = {};
    std::vector<int32_t> capture;
    uint32_t capture_count = 0;                // what the node says it captured
    int32_t resets = 0;
};

inline Bus &bus()
{
    static Bus b;
    return b;
}

inline std::string key_text(uint8_t node, uint16_t index, uint8_t sub)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d %04X/%d", node, index, sub);
    return text;
}

}  // namespace can_double

int32_t can_sdo_read2(uint8_t node, uint16_t index, uint8_t sub, void *data, uint32_t size, uint8_t,
                      int32_t refusal, const char *)
{
    auto &b = can_double::bus();
    b.log.push_back("R " + can_double::key_text(node, index, sub));
    const can_double::Key k{node, index, sub};
    if (b.refused.count(k))
        return refusal;
    const uint32_t v = b.objects[k];
    auto *bytes = static_cast<uint8_t *>(data);
    for (uint32_t i = 0; i < size && i < 4; ++i)
        bytes[i] = uint8_t(v >> (8 * i));
    return 0;
}

int32_t can_sdo_write2(uint8_t node, uint16_t index, uint8_t sub, const void *data, uint32_t size, uint8_t,
                       int32_t refusal, const char *)
{
    auto &b = can_double::bus();
    const auto *bytes = static_cast<const uint8_t *>(data);
    uint32_t v = 0;
    for (uint32_t i = 0; i < size && i < 4; ++i)
        v |= uint32_t(bytes[i]) << (8 * i);
    b.log.push_back("W " + can_double::key_text(node, index, sub) + " " + std::to_string(v));
    const can_double::Key k{node, index, sub};
    if (b.refused.count(k))
        return refusal;
    b.objects[k] = v;
    return 0;
}

int32_t can_dmi_read_pos(int32_t axis, int32_t *count)
{
    can_double::bus().log.push_back("dmi pos " + std::to_string(axis));
    *count = can_double::bus().dmi_count[axis == 1 ? 1 : 2];
    return 0;
}

int32_t can_dmi_preset_pos(int32_t axis, int32_t count)
{
    can_double::bus().log.push_back("dmi preset " + std::to_string(axis) + " " + std::to_string(count));
    can_double::bus().dmi_count[axis == 1 ? 1 : 2] = count;
    return 0;
}

int32_t can_dmi_read_all_status(uint32_t *status)
{
    can_double::bus().log.push_back("dmi status");
    *status = can_double::bus().dmi_status;
    return 0;
}

int32_t can_dmi_reset()
{
    can_double::bus().log.push_back("dmi reset");
    ++can_double::bus().resets;
    return 0;
}

int32_t can_dmi_read_capture_buffer_count(uint32_t *count)
{
    *count = can_double::bus().capture_count;
    return 0;
}

int32_t can_dmi_read_capture_buffer_array(uint32_t *counts, int32_t n)
{
    const auto &c = can_double::bus().capture;
    for (uint32_t i = 0; i < uint32_t(n); ++i)
        counts[i] = i < c.size() ? uint32_t(c[i]) : 0;
    return 0;
}

// The rest of the node's operations, so that the library's own never joins the program beside
// these (the closed-loop axes ask them).
int32_t can_dmi_read_home_required(uint8_t *required)
{
    *required = 0;
    return 0;
}

int32_t can_dmi_reset_home_required()
{
    return 0;
}
