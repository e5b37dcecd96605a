// What the Tessil controller sends on its own, read as events: position reports (ignored for a
// while after reports are switched on), function keys, emergency stops and resets; and draining
// whatever is pending.
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/tessil/mc_tessil.h"
#include "motion/tessil/mc_tessil_proto.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kReportSettleMs = 3000;   // reports this soon after switching them on are stale

// Event kinds.
enum : uint32_t { EV_NONE = 0, EV_POSITION = 1, EV_FKEY = 2, EV_RESET = 3, EV_ESTOP = 5 };

}  // namespace

int32_t mc_get_event_tessil(motionCtrlInfo *mci, uint32_t *event, uint32_t *value)
{
    *event = EV_NONE;
    *value = 0;
    const bool recent = pl_clock_ms() - mc_pos_report_time_ms < kReportSettleMs;
    char line[MC_TESSIL_LINE_MAX + 1];
    int32_t length = 0;
    char code[3] = {};
    if (int32_t st = mc_tessil_line_usable(mci))
        return st;
    if (int32_t st = mc_tessil_keep(
            mci, mc_tessil_await_reply(&mci->handle, line, &length, MC_TESSIL_WAIT_ASYNC, code, &mci->mcState)))
        return st;
    const std::string reply(line, size_t(length));
    if (code[0] == 'R' && code[1] == 'P') {
        if (recent)
            return 0;
        int64_t counts[MC_TESSIL_AXES] = {};
        if (!mc_tessil_numbers(reply, MC_TESSIL_AXES, INT32_MIN, INT32_MAX, counts))
            return ERR_MC_RECV_FAILED;
        *event = EV_POSITION;
        for (uint16_t i = 0; i < MC_N_AXES; ++i) {
            mc_axis_t &a = mci->axis[i];
            a.pos_rep = i >= MC_TESSIL_AXES || counts[i] == MC_EMPTY_STEPS ? MC_NO_POS
                                                                            : mc_steps_to_pos(mci, i, int32_t(counts[i]));
        }
        return 0;
    }
    if (code[0] == 'R' && code[1] == 'F') {
        int64_t key = 0;
        if (!mc_tessil_numbers(reply, 1, 0, UINT32_MAX, &key))
            return ERR_MC_RECV_FAILED;
        *value = uint32_t(key);
        if (key < 1 || key > 3)
            return ERR_MC_RECV_FAILED;
        *event = EV_FKEY;
        return 0;
    }
    if (code[0] == 'E' && code[1] == 'P') {
        *event = EV_ESTOP;
        mci->mcState = MC_STATE_ESTOP;
        u_print_hook("mc_get_event_tessil *mcState = MC_STATE_ESTOP\n");
    } else {
        *event = EV_RESET;
        mci->mcState = MC_STATE_RESET;
        u_print_hook("mc_get_event_tessil *mcState = MC_STATE_RESET\n");
    }
    return 0;
}

int32_t mc_drain_events_tessil(motionCtrlInfo *mci)
{
    // A controller that sends its lines without a pause (reports that never stop) keeps bytes
    // waiting for ever: the events are read for at most its answer time, and the user's stop ends
    // the reading too.
    const int64_t until = pl_clock_ms() + sio_answer_ms(mci->handle);
    for (;;) {
        if (pl_clock_ms() >= until || u_abort_requested() != 0)
            return 0;
        int32_t waiting = 0;
        int32_t st = sio_bytes_waiting(mci->handle, &waiting);
        if (st != 0 || waiting == 0)
            return st;
        uint32_t event = 0, value = 0;
        if (mc_get_event_tessil(mci, &event, &value) != 0)
            return st;
    }
}
