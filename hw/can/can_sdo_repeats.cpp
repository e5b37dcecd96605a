// Failure lines of SDO transfers held while a polling loop repeats them, and said once with their count.
#include <cstdio>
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
    // Said without memory of its own: the scope's end says it from a destructor, where memory that
    // ran out would end the process. The count goes before the held line's end.
    const std::string &line = r->line;
    const bool ended = !line.empty() && line.back() == '\n';
    const int body = static_cast<int>(line.size()) - (ended ? 1 : 0);
    char times[32] = "";
    if (r->count > 1)
        std::snprintf(times, sizeof times, " (%d times)", static_cast<int>(r->count));
    if (r->stamped)
        u_log_stamped("%.*s%s%s", body, line.c_str(), times, ended ? "\n" : "");
    else
        u_print_hook("%.*s%s%s", body, line.c_str(), times, ended ? "\n" : "");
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
