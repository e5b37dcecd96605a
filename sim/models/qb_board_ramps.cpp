// The board model's ramp slots (load, points, complete, delete, request, update rate), the ramp it
// plays on its family's point clock with its trigger point and the PZT displacement that follows,
// and the mechanisms that arrive and report themselves.
#include "sim/models/qb_board.h"

#include <cmath>

namespace {

constexpr double kPztFullCounts = 16383.0;   // the displacement scale the scenario's PZT gain is given in
constexpr double kGainFullScale = 4095.0;
// A load announcing more points than this is refused before any point is taken.
constexpr uint32_t kLargestRamp = 16384;

uint16_t u16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// A ramp that has run out is still returned, because playing is not cleared at its end; that is
// how the output keeps its last point. Use busy to learn whether it is still running.
const QbSlot *played(const QbBoard *b)
{
    return b->playing >= 0 && b->slots[b->playing].loaded ? &b->slots[b->playing] : nullptr;
}

// The time the ramp playing ends (or ended).
int64_t ramp_end_us(const QbBoard *b, const QbSlot &s)
{
    // 1000 points of 16 us end 16,000 us after the start.
    int64_t end = b->ramp_t0_us + int64_t(std::llround(double(s.points.size()) * b->ramp_point_us));
    // An abort can only bring the end forward, never push it back.
    return b->ramp_aborted && b->aborted_at_us < end ? b->aborted_at_us : end;
}

bool busy(const QbBoard *b, int64_t now)
{
    const QbSlot *s = played(b);
    return s != nullptr && now < ramp_end_us(b, *s);
}

void start(QbBoard *b, int32_t slot, int64_t now)
{
    const QbSlot &s = b->slots[slot];
    b->playing = slot;
    b->ramp_t0_us = now;
    // The point time is fixed here from the slot's rate, so QO_RAMP_RATE during a ramp takes
    // effect at the next start.
    b->ramp_point_us = b->family->point_us(b, s.rate);
    // Written as a negation so that NaN is caught along with zero and negative times; qb_pzt_nm_at
    // divides by this value.
    if (!(b->ramp_point_us > 0))
        b->ramp_point_us = 1;
    b->trigger_us = now + int64_t(std::llround(double(s.trig_start) * b->ramp_point_us));
    b->driven = true;
    b->output_from_ramp = true;
    // An abort time left from an earlier ramp would lie before this one's end and cut it off at
    // once.
    b->ramp_aborted = false;
    ++b->ramp_starts;
}

std::string ids(const QbBoard *b)
{
    std::string out;
    // The answer has one byte for each slot, in slot order, with 255 for an empty one.
    for (const QbSlot &s : b->slots)
        out += char(s.loaded ? s.id : 255);
    return out;
}

void queue_report(QbBoard *b, uint8_t code, int32_t data)
{
    if (code != 0)
        b->reports.push_back(qb_frame(code, std::string(1, char(data & 0xFF))));
}

}  // namespace

bool qb_ramp_command(QbBoard *b, QbOp op, const uint8_t *d, size_t size, std::string *reply)
{
    const int64_t now = qb_now_us(b);
    switch (op) {
    case QO_RAMP_LOAD: {
        const uint16_t points = u16(d + 3);
        if (d[0] >= QB_SLOTS || points == 0 || points > kLargestRamp)
            return false;
        b->loading = d[0];
        // Points gather in incoming, so the slot keeps its old ramp, which can still be started,
        // until QO_RAMP_COMPLETE replaces it. A new load discards an unfinished one.
        b->incoming = QbSlot{};
        b->incoming.id = d[1];
        b->incoming.polar = d[2];
        b->incoming.points_expected = points;
        b->incoming.offset = u16(d + 5);
        b->incoming.trig_start = u16(d + 7);
        b->incoming.trig_end = u16(d + 9);
        b->incoming.rate = u16(d + 11);
        return true;
    }
    case QO_RAMP_DATA: {
        const size_t count = u16(d);
        // A block is taken whole or not at all: with 1000 points expected and 990 held, a block of
        // 20 adds nothing. The host learns this from the reply byte, 1 instead of 0, and the load
        // stays open.
        bool taken = b->loading >= 0 && size >= 4 + 2 * count &&
                     b->incoming.points.size() + count <= b->incoming.points_expected;
        if (taken) {
            for (size_t i = 0; i < count; ++i)
                b->incoming.points.push_back(u16(d + 3 + 2 * i));
        }
        *reply = std::string(1, char(taken ? 0 : 1));
        return true;
    }
    case QO_RAMP_COMPLETE: {
        const int32_t slot = b->loading;
        // The load is closed before its point count is checked, so a short one cannot be topped up
        // after the refusal and must be loaded again.
        b->loading = -1;
        if (slot < 0 || b->incoming.points.size() != b->incoming.points_expected)
            return false;
        b->incoming.loaded = true;
        // Without this the new points would be played on the old ramp's start time. The output
        // falls back to the DAC value, or to the PIFOC level.
        if (b->playing == slot)
            b->playing = -1;
        b->slots[slot] = b->incoming;
        return true;
    }
    case QO_RAMP_DELETE:
        if (d[0] >= QB_SLOTS)
            return false;
        // Only a ramp still running blocks deletion; one that has finished may go, and its held
        // output goes with it.
        if (b->playing == d[0] && busy(b, now))
            return false;
        b->slots[d[0]] = QbSlot{};
        if (b->playing == d[0])
            b->playing = -1;
        return true;
    case QO_RAMP_START:
        if (d[0] >= QB_SLOTS || !b->slots[d[0]].loaded) {
            // Besides the refusal, the code stays pending until QO_SYSERR reads it.
            if (b->family->bad_slot != 0)
                b->error = b->family->bad_slot;
            return false;
        }
        start(b, d[0], now);
        return true;
    case QO_RAMP_ABORT:
        // Aborting a finished ramp is acknowledged but leaves its times alone.
        if (busy(b, now)) {
            b->ramp_aborted = true;
            b->aborted_at_us = now;
        }
        return true;
    case QO_RAMP_IDLE:
        *reply = std::string(1, char(busy(b, now) ? 0 : 1));
        return true;
    case QO_RAMP_REQUEST:
        *reply = ids(b);
        return true;
    case QO_RAMP_RATE:
        if (d[0] < QB_SLOTS && b->slots[d[0]].loaded) {
            b->slots[d[0]].rate = u16(d + 1);
            *reply = std::string(1, char(0));
        } else {
            *reply = std::string(1, char(b->family->bad_slot));
        }
        return true;
    case QO_RAMP_DAC:
        b->dac = u16(d);
        b->driven = true;
        b->output_from_ramp = false;
        return true;
    default:
        return false;
    }
}

double qb_4mhz_point_us(const QbBoard *, uint16_t rate)
{
    // Rate 65136 leaves 400 clock ticks, 100 us a point; rate 0 gives the longest, 16,384 us.
    return double(65536 - rate) / 4.0;
}

double qb_pzt_nm_at(QbBoard *b, int64_t world_us)
{
    if (!b->pzt_on)
        return 0.0;
    const QbSlot *s = played(b);
    if (qb_pifoc_scans(b)) {
        // A scanning ramp's points are the PIFOC's DAC levels; else the level set last, from the time
        // it was set.
        double level = world_us >= b->pifoc_level_us ? b->pifoc_level : b->pifoc_level_before;
        if (b->output_from_ramp && s != nullptr && !s->points.empty() && world_us >= b->ramp_t0_us) {
            // Past the end, or past an abort, time stands still at that moment, so the output
            // holds the point reached.
            int64_t t = world_us < ramp_end_us(b, *s) ? world_us : ramp_end_us(b, *s);
            auto i = size_t(double(t - b->ramp_t0_us) / b->ramp_point_us);
            // At the natural end the index equals the number of points, hence the limit to the
            // last one.
            level = s->points[i < s->points.size() ? i : s->points.size() - 1];
        }
        return level * b->pifoc_nm_per_count;
    }
    double fraction = double(b->dac) / 65535.0;
    if (b->output_from_ramp && s != nullptr && !s->points.empty() && world_us >= b->ramp_t0_us) {
        int64_t t = world_us < ramp_end_us(b, *s) ? world_us : ramp_end_us(b, *s);
        // With 100 us points, 250 us into the ramp gives index 2, the third point; there is no
        // interpolation between points.
        auto i = size_t(double(t - b->ramp_t0_us) / b->ramp_point_us);
        if (i >= s->points.size())
            i = s->points.size() - 1;
        // The bits outside the mask do not drive the PZT and must go before scaling, or they would
        // add to the displacement.
        fraction = double(s->points[i] & b->family->point_mask) / b->family->point_top;
    }
    const int32_t gain = b->gains[0] > b->triple_gains[0] ? b->gains[0] : b->triple_gains[0];
    // Half of full scale at gain 4095 gives 8191.5 counts; halving the gain halves that.
    const double c = kPztFullCounts * fraction * gain / kGainFullScale;
    // The nonlinear part grows with the drive: a nonlinearity of 0.02 adds 2% at full counts and
    // 1% at half.
    return b->pzt.gain_nm * c * (1.0 + b->pzt.nonlinearity * c / kPztFullCounts);
}

void qb_update_moves(QbBoard *b, int64_t now)
{
    const QbFamily *f = b->family;
    struct Mechanism {
        QbMove *move;
        uint8_t report;
        bool reported;
    } mechanisms[] = {
        {&b->align_view, f->align_view, true},
        {&b->ring_spot, f->ring_spot, true},
        {&b->motors[0], f->zoom, b->zoom_report != 0},
        {&b->motors[1], f->turret, b->turret_report != 0},
    };
    for (Mechanism &m : mechanisms) {
        // An idle mechanism must be skipped first, since its -1 would otherwise pass as a time
        // long gone.
        if (m.move->until_us < 0 || now < m.move->until_us)
            continue;
        m.move->at = m.move->target;
        // Clearing the time makes each arrival count once. The position is updated even where
        // reporting is switched off, so a later read still finds it.
        m.move->until_us = -1;
        if (m.reported)
            queue_report(b, m.report, m.move->at);
    }
}
