// Recording doubles of the board operations the ramp code calls (serial board, Dunlin board, CAN nodes,
// wave monitor, live video): each call is logged as a line of text, and a test may script the statuses
// and answers. Their strong definitions take the place of the weak stand-ins; include this header in
// exactly one source of a test program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "config/sysinfo.h"
#include "hw/can/can_ramps.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/wave_monitor/wm_ramps.h"
#include "instrument/pifoc/xr_pifoc.h"

namespace doubles {

// Collects what the doubles below are asked and supplies what they answer. A double turns its
// arguments into text, hands them to log under its own name and returns the status log takes from
// that name's queue. Values that go back through pointers come from the idle, busy, slot_ids and
// pi_ fields, so a test fills those before it runs the ramp code and then reads the calls with
// take.
struct Board {
    std::vector<std::string> calls;
    // The key is the bare operation name without arguments, so a script for qb_ramp_start covers
    // starts of all slots.
    std::map<std::string, std::deque<int32_t>> statuses;  // scripted results per operation, in order
    // One queue serves both qb_ramp_idle and dunlin_ramp_idle.
    std::deque<uint8_t> idle;                             // idle answers (1 when none is scripted)
    // One queue serves both can_read_ramp_status and can_read_pztramp_status.
    std::deque<uint8_t> busy;                             // CAN status answers (0 = idle when none)
    uint8_t slot_ids[QB_RAMP_SLOTS];
    std::vector<uint16_t> last_points;                    // points of the last Dunlin load
    float pi_amplitude = 0.0f;
    float pi_velocity = 0.0f;

    Board() { reset(); }
    void reset()
    {
        calls.clear();
        statuses.clear();
        idle.clear();
        busy.clear();
        // Until a test sets slot_ids, qb_ramp_request answers 255 for every slot.
        for (uint8_t &id : slot_ids)
            id = 255;
        last_points.clear();
    }
    // The call is recorded before its status is looked up, so failing calls show in the list too.
    // After fail("qb_ramp_start", {0, 5}) the first start returns 0, the second 5, and later ones
    // 0 again.
    int32_t log(const std::string &name, const std::string &args = "")
    {
        calls.push_back(args.empty() ? name : name + " " + args);
        // Looking up a name that was never scripted creates an empty queue, which means success.
        auto &q = statuses[name];
        if (q.empty())
            return 0;
        int32_t s = q.front();
        q.pop_front();
        return s;
    }
    // Replaces whatever is left of an earlier script for this name. Leading zeros let that many
    // calls succeed before the failing one.
    void fail(const std::string &name, std::vector<int32_t> results)
    {
        statuses[name].assign(results.begin(), results.end());
    }
    // The swap leaves calls empty, so the next take shows only later calls; scripted statuses and
    // answers stay queued.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

inline Board board;

// Joins the values with single spaces: {2, 7, 100} gives "2 7 100". Widening to long long makes a
// uint8_t print as a number and not as a character.
inline std::string nums(std::initializer_list<long long> values)
{
    std::string s;
    for (long long v : values)
        s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
}

}  // namespace doubles

// ---- serial board ----
int32_t qb_ramp_load(sysInfo *, uint8_t slot, const rr_ramp_hdr_t *h)
{
    return doubles::board.log("qb_ramp_load", doubles::nums({slot, h->rampID, h->nPoints}));
}
int32_t qb_ramp_data(sysInfo *, int32_t count, const uint16_t *points, uint8_t *ack)
{
    // Only the first and last points are logged, so count must be at least 1.
    int32_t s = doubles::board.log("qb_ramp_data", doubles::nums({count, points[0], points[count - 1]}));
    // A scripted failure leaves the caller's ack as it was.
    if (s == 0)
        *ack = 0x44;
    return s;
}
int32_t qb_ramp_complete(sysInfo *) { return doubles::board.log("qb_ramp_complete"); }
int32_t qb_ramp_start(sysInfo *, uint8_t slot) { return doubles::board.log("qb_ramp_start", doubles::nums({slot})); }
int32_t qb_ramp_delete(sysInfo *, uint8_t slot) { return doubles::board.log("qb_ramp_delete", doubles::nums({slot})); }
// Each call uses up one idle answer, even when its status is a failure. With idle = {0, 0, 1} two
// polls find the ramp running, the third finds it idle, and so do those after it.
int32_t qb_ramp_idle(sysInfo *, uint8_t *idle)
{
    int32_t s = doubles::board.log("qb_ramp_idle");
    auto &q = doubles::board.idle;
    *idle = q.empty() ? 1 : q.front();
    if (!q.empty())
        q.pop_front();
    return s;
}
int32_t qb_ramp_request(sysInfo *, uint8_t *ids)
{
    // The ids are filled in whatever status is returned.
    int32_t s = doubles::board.log("qb_ramp_request");
    for (int i = 0; i < QB_RAMP_SLOTS; ++i)
        ids[i] = doubles::board.slot_ids[i];
    return s;
}
int32_t qb_ramp_update_rate(sysInfo *, uint8_t slot, int32_t rate)
{
    return doubles::board.log("qb_ramp_update_rate", doubles::nums({slot, rate}));
}
int32_t qb_write_pzts(sysInfo *, uint16_t g0, uint16_t g1, uint16_t g2)
{
    return doubles::board.log("qb_write_pzts", doubles::nums({g0, g1, g2}));
}
int32_t qb_triple_ramp(sysInfo *, uint16_t g0, uint16_t g1, uint16_t g2)
{
    return doubles::board.log("qb_triple_ramp", doubles::nums({g0, g1, g2}));
}
int32_t qb_write_io(sysInfo *, uint16_t address, uint8_t value)
{
    return doubles::board.log("qb_write_io", doubles::nums({address, value}));
}

// ---- Dunlin board ----
int32_t dunlin_ramp_load(sysInfo *, int32_t slot, int32_t gain, int32_t rate, int32_t n, const uint16_t *points)
{
    // Copied before the status is taken, so a test can check the points of a load that was
    // scripted to fail.
    doubles::board.last_points.assign(points, points + n);
    return doubles::board.log("dunlin_ramp_load", doubles::nums({slot, gain, rate, n}));
}
int32_t dunlin_ramp_start(sysInfo *, int32_t slot) { return doubles::board.log("dunlin_ramp_start", doubles::nums({slot})); }
int32_t dunlin_ramp_idle(uint8_t *idle)
{
    int32_t s = doubles::board.log("dunlin_ramp_idle");
    auto &q = doubles::board.idle;
    *idle = q.empty() ? 1 : q.front();
    if (!q.empty())
        q.pop_front();
    return s;
}

// ---- CAN nodes ----
int32_t can_write_ramp_data(sysInfo *, int32_t table, const uint16_t *points)
{
    // The last point logged has index 16383, so the caller's table must hold at least 16384
    // points.
    return doubles::board.log("can_write_ramp_data", doubles::nums({table, points[0], points[16383]}));
}
int32_t can_write_ramp_trigger(sysInfo *, int32_t table, const rampInfo *)
{
    return doubles::board.log("can_write_ramp_trigger", doubles::nums({table}));
}
int32_t can_write_ramp_rate(sysInfo *, int32_t table, float khz)
{
    // The rate is logged in whole hertz, cut and not rounded: 2.5 kHz shows as 2500.
    return doubles::board.log("can_write_ramp_rate", doubles::nums({table, static_cast<long long>(khz * 1000)}));
}
int32_t can_write_pztramp_data(sysInfo *, int32_t table, const uint16_t *, int32_t count)
{
    return doubles::board.log("can_write_pztramp_data", doubles::nums({table, count}));
}
int32_t can_write_pztramp_trigger(sysInfo *, int32_t table, const rampInfo *)
{
    return doubles::board.log("can_write_pztramp_trigger", doubles::nums({table}));
}
int32_t can_write_pztramp_rate(sysInfo *, int32_t table, float khz)
{
    return doubles::board.log("can_write_pztramp_rate", doubles::nums({table, static_cast<long long>(khz * 1000)}));
}
int32_t can_write_pztramp_gain(sysInfo *, int32_t table, int32_t channel, uint16_t gain)
{
    return doubles::board.log("can_write_pztramp_gain", doubles::nums({table, channel, gain}));
}
// The sense is the reverse of the idle doubles: 0 means idle here, and a busy ramp is scripted
// with a nonzero value.
int32_t can_read_ramp_status(sysInfo *, uint8_t *status)
{
    int32_t s = doubles::board.log("can_read_ramp_status");
    auto &q = doubles::board.busy;
    *status = q.empty() ? 0 : q.front();
    if (!q.empty())
        q.pop_front();
    return s;
}
int32_t can_read_pztramp_status(sysInfo *, uint8_t *status)
{
    // Takes from the same busy queue as can_read_ramp_status, so code that polls both uses up one
    // common sequence.
    int32_t s = doubles::board.log("can_read_pztramp_status");
    auto &q = doubles::board.busy;
    *status = q.empty() ? 0 : q.front();
    if (!q.empty())
        q.pop_front();
    return s;
}
int32_t can_write_pi_ramp_select(sysInfo *, int32_t number)
{
    return doubles::board.log("can_write_pi_ramp_select", doubles::nums({number}));
}
int32_t can_read_pi_ramp_amplitude(sysInfo *, float *a)
{
    *a = doubles::board.pi_amplitude;
    return doubles::board.log("can_read_pi_ramp_amplitude");
}
int32_t can_read_pi_ramp_velocity(sysInfo *, float *v)
{
    *v = doubles::board.pi_velocity;
    return doubles::board.log("can_read_pi_ramp_velocity");
}
// The power-on's PZT-node and scanner checks live beside the ramp operations above: doubled too, so
// a program with these doubles never links the real files they share.
int32_t can_read_pztramp_errchk(sysInfo *, uint8_t *errchk)
{
    *errchk = 0;
    return doubles::board.log("can_read_pztramp_errchk");
}
int32_t can_pi_load_ddl_tables(sysInfo *, uint16_t *serial)
{
    // The caller may pass null when it does not want the serial.
    if (serial != nullptr)
        *serial = 0;
    return doubles::board.log("can_pi_load_ddl_tables");
}
int32_t can_start_ramp(sysInfo *, int32_t index) { return doubles::board.log("can_start_ramp", doubles::nums({index})); }
int32_t can_write_pifoc_offset(sysInfo *, int32_t offset, uint8_t wait)
{
    return doubles::board.log("can_write_pifoc_offset", doubles::nums({offset, wait}));
}

// ---- wave monitor, live video, PIFOC switch ----
int32_t wm_fill_ramp_record(sysInfo *, wm_ramp_t *record, uint32_t gain)
{
    // Fixed contents, apart from a range that follows the gain so that a test can tell records
    // apart: gain 3 gives 3000000.
    record->type = 1;
    record->n_buckets = 5;
    record->range = gain * 1e6;
    return doubles::board.log("wm_fill_ramp_record", doubles::nums({gain}));
}
int32_t wm_verify_ramp_in_limits(sysInfo *, const wm_ramp_t *) { return doubles::board.log("wm_verify_ramp_in_limits"); }
int32_t wm_set_ramp_range(si_handle_t, int32_t range, int32_t buckets, int32_t *, int32_t *)
{
    return doubles::board.log("wm_set_ramp_range", doubles::nums({range, buckets}));
}
int32_t xr_set_pifoc_scan_type(sysInfo *si, int32_t type, int32_t scan)
{
    int32_t s = doubles::board.log("xr_set_pifoc_scan_type", doubles::nums({type, scan}));
    // The record takes the new type only on success, so after a scripted failure the caller still
    // sees the old one.
    if (s == 0)
        si->pztType = type;
    return s;
}
