// Failure lines of SDO transfers held while a polling loop repeats them, and said once with their count.
#include <string>

#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_sdo.h"

namespace {

// The repeats scope of this thread, innermost first.
thread_local can_sdo_repeats_t *t_repeats = nullptr;

}  // namespace

can_sdo_repeats_t::can_sdo_repeats_t() : outer(t_repeats)
{
    t_repeats = this;
}

can_sdo_repeats_t::~can_sdo_repeats_t()
{
    can_sdo_repeats_say(this);
    t_repeats = outer;
}

void can_sdo_repeats_say(can_sdo_repeats_t *r)
{
    if (r->count == 0)
        return;
    std::string line = r->line;
    if (r->count > 1) {
        const bool ended = !line.empty() && line.back() == '\n';
        if (ended)
            line.pop_back();
        line += " (" + std::to_string(r->count) + " times)" + (ended ? "\n" : "");
    }
    if (r->stamped)
        u_log_stamped("%s", line.c_str());
    else
        u_print_hook("%s", line.c_str());
    r->line.clear();
    r->count = 0;
}

bool can_sdo_repeats_hold(const char *line, bool stamped)
{
    can_sdo_repeats_t *r = t_repeats;
    if (r == nullptr)
        return false;
    if (r->count > 0 && r->line == line && r->stamped == stamped) {
        ++r->count;
        return true;
    }
    can_sdo_repeats_say(r);
    r->line = line;
    r->stamped = stamped;
    r->count = 1;
    return true;
}
