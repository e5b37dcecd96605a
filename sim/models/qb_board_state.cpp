// The board model's settings and state by name.
//
// Settings (and state): serial, system, camera, light, board_type, date, sw_version, error (the
// pending board error), power_check, pzt_check, diffuser, triple_pzt, triple_status, triple_power,
// adc_p12, adc_n15, adc_p15, adc_p200, expansion, radius_slide, stable (light level), motion (wand),
// ostrel_init (its answer), ostrel_position (the count now: it then follows the stage's Z),
// ostrel_stable, ostrel_error, pc_min, pc_max, pc_first,
// pc_mid, pc_last, pc_min_vsync, pc_max_vsync, pc_shift, adc_control, adc_data, adc_shift,
// hdx_locked, hdx_error, llc (the board's raw light value), motor0, motor1, io<address> (4096 to 6143),
// av_polls and rs_polls (the next polls of the moving flag answer "moving" that many times, then
// "stopped"; -1: the mechanism tells).
// Settings that act: key (a function-key report of that data byte), align_view and ring_spot (the
// mechanism is put there and reports it).
// State only: llc_set, llc_mode, llc_target, gain0..2, triple_gain0..2, pzt_power, pzt_type,
// disconnect, dac, shutter, shutter_code, wand, lock_pos, video_prints, uart_resets, camera_res,
// custom0..7, custom_bytes, lcz, zoom_report, turret_report, ramp_done, pifoc_level, pifoc_reset,
// pifoc_reset_byte, adc_select, adc_gain, adc_third, adc_filter, comp_slot, comp_gain,
// comp_interlace, comp_skip, comp_filter, comp_buckets, slot<k>_id,
// slot<k>_points (k 0 to 11) and slot<k>_point<i> (the i-th point the slot holds), ramp_busy,
// ramp_slot, ramp_starts, trigger_us, pzt_nm,
// reports_pending, commands, align_view_moving, ring_spot_moving.
#include "sim/setting_stamp.h"
#include "sim/models/qb_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "sim/sim_api.h"

namespace {

struct Named {
    const char *name;
    int32_t QbBoard::*field;
    double lo, hi;   // range of a setting; hi < lo: state only
};

constexpr double kByte = 255, kWord = 65535, kLong = 2147483647.0;

const Named kNamed[] = {
    {"serial", &QbBoard::serial, 0, kLong},
    {"system", &QbBoard::system, 0, kByte},
    {"camera", &QbBoard::camera, 0, kByte},
    {"light", &QbBoard::light, 0, kByte},
    {"board_type", &QbBoard::board_type, 0, kByte},
    {"date", &QbBoard::date, 0, kWord},
    {"sw_version", &QbBoard::sw_version, 0, kByte},
    {"error", &QbBoard::error, 0, kByte},
    {"power_check", &QbBoard::power_check, 0, kByte},
    {"pzt_check", &QbBoard::pzt_check, 0, kByte},
    {"diffuser", &QbBoard::diffuser, 0, kByte},
    {"triple_pzt", &QbBoard::triple_pzt, 0, kByte},
    {"triple_status", &QbBoard::triple_status, 0, kByte},
    {"triple_power", &QbBoard::triple_power, 0, kByte},
    {"expansion", &QbBoard::expansion, 0, kByte},
    {"radius_slide", &QbBoard::radius_slide, 0, kByte},
    {"stable", &QbBoard::stable, 0, kByte},
    {"motion", &QbBoard::motion, 0, kByte},
    {"ostrel_init", &QbBoard::ostrel_init, 0, kByte},
    {"ostrel_stable", &QbBoard::ostrel_stable, 0, kByte},
    {"ostrel_error", &QbBoard::ostrel_error, 0, kByte},
    {"pc_shift", &QbBoard::pc_shift, 0, kByte},
    {"adc_control", &QbBoard::adc_control, -kLong - 1, kLong},
    {"adc_data", &QbBoard::adc_data, -kLong - 1, kLong},
    {"adc_shift", &QbBoard::adc_shift, 0, kByte},
    {"hdx_locked", &QbBoard::hdx_locked, 0, kByte},
    {"hdx_error", &QbBoard::hdx_error, 0, kByte},
    {"llc", &QbBoard::llc_raw, 0, kWord},
    {"av_polls", &QbBoard::av_polls, -1, kLong},
    {"rs_polls", &QbBoard::rs_polls, -1, kLong},
    {"llc_mode", &QbBoard::llc_mode, 1, 0},
    {"llc_target", &QbBoard::llc_target, 1, 0},
    {"pzt_power", &QbBoard::pzt_on, 1, 0},
    {"pzt_type", &QbBoard::pzt_type, 1, 0},
    {"disconnect", &QbBoard::disconnect, 1, 0},
    {"dac", &QbBoard::dac, 1, 0},
    {"shutter", &QbBoard::shutter, 1, 0},
    {"shutter_code", &QbBoard::shutter_code, 1, 0},
    {"wand", &QbBoard::wand, 1, 0},
    {"lock_pos", &QbBoard::lock_pos, 1, 0},
    {"video_prints", &QbBoard::video_prints, 1, 0},
    {"uart_resets", &QbBoard::uart_resets, 1, 0},
    {"camera_res", &QbBoard::camera_res, 1, 0},
    {"custom_bytes", &QbBoard::custom_bytes, 1, 0},
    {"lcz", &QbBoard::lcz, 1, 0},
    {"zoom_report", &QbBoard::zoom_report, 1, 0},
    {"turret_report", &QbBoard::turret_report, 1, 0},
    {"ramp_done", &QbBoard::ramp_done, 1, 0},
    {"pifoc_level", &QbBoard::pifoc_level, 1, 0},
    {"pifoc_reset", &QbBoard::pifoc_reset, 1, 0},
    {"pifoc_reset_byte", &QbBoard::pifoc_reset_byte, 1, 0},
    {"adc_select", &QbBoard::adc_select, 1, 0},
    {"adc_gain", &QbBoard::adc_gain, 1, 0},
    {"adc_third", &QbBoard::adc_third, 1, 0},
    {"adc_filter", &QbBoard::adc_filter, 1, 0},
    {"comp_slot", &QbBoard::comp_slot, 1, 0},
    {"comp_gain", &QbBoard::comp_gain, 1, 0},
    {"comp_interlace", &QbBoard::comp_interlace, 1, 0},
    {"comp_skip", &QbBoard::comp_skip, 1, 0},
    {"comp_filter", &QbBoard::comp_filter, 1, 0},
    {"comp_buckets", &QbBoard::comp_buckets, 1, 0},
};

// Names of array elements: a prefix, an index within [0, count) and what follows it.
bool indexed(const std::string &name, const char *prefix, const char *suffix, int32_t count, int32_t *index)
{
    size_t p = std::strlen(prefix), s = std::strlen(suffix);
    if (name.size() <= p + s || name.compare(0, p, prefix) != 0 || name.compare(name.size() - s, s, suffix) != 0)
        return false;
    std::string digits = name.substr(p, name.size() - p - s);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6)
        return false;
    *index = std::atoi(digits.c_str());
    return *index < count;
}

const char *kPc[] = {"pc_min", "pc_max", "pc_first", "pc_mid", "pc_last", "pc_min_vsync", "pc_max_vsync"};
const char *kAdc[] = {"adc_p12", "adc_n15", "adc_p15", "adc_p200"};

int32_t *adc_reading(QbBoard *b, const std::string &name)
{
    for (int i = 0; i < 4; ++i) {
        if (name == kAdc[i])
            return &b->adc[i];
    }
    return nullptr;
}

int32_t *pc_reading(QbBoard *b, const std::string &name)
{
    for (int i = 0; i < 7; ++i) {
        if (name == kPc[i])
            return &b->pc[i];
    }
    return nullptr;
}

bool whole(double v, double lo, double hi)
{
    return v >= lo && v <= hi && v == double(int64_t(v));
}

// "slot<k>_point<i>": slot k and point i.
bool slot_point(const std::string &name, int32_t *k, int32_t *i)
{
    int used = 0;
    return std::sscanf(name.c_str(), "slot%d_point%d%n", k, i, &used) == 2 && size_t(used) == name.size() &&
           *k >= 0 && *k < QB_SLOTS && *i >= 0;
}

}  // namespace

int32_t qb_set(void *state, const std::string &name, double value)
{
    auto *b = static_cast<QbBoard *>(state);
    std::lock_guard<std::mutex> hold(b->lock);
    const QbFamily *f = b->family;
    for (const Named &n : kNamed) {
        if (name == n.name) {
            if (n.hi < n.lo || !whole(value, n.lo, n.hi))
                return SIM_BAD_ARGUMENT;
            b->*n.field = int32_t(int64_t(value));
            if (n.field == &QbBoard::llc_raw) {
                b->llc_set = true;
                b->llc_set_us = setting_stamp_us();
            }
            return SIM_OK;
        }
    }
    if (name == "ostrel_position") {
        if (!whole(value, -kLong - 1, kLong))
            return SIM_BAD_ARGUMENT;
        qb_ostrel_set(b, int64_t(value));
        return SIM_OK;
    }
    if (int32_t *pc = pc_reading(b, name)) {
        bool sixteen = name == "pc_min_vsync" || name == "pc_max_vsync";
        if (!whole(value, sixteen ? -32768 : -kLong - 1, sixteen ? 32767 : 4294967295.0))
            return SIM_BAD_ARGUMENT;
        *pc = int32_t(uint32_t(int64_t(value)));
        return SIM_OK;
    }
    if (int32_t *adc = adc_reading(b, name)) {
        if (!whole(value, 0, kByte))
            return SIM_BAD_ARGUMENT;
        *adc = int32_t(value);
        return SIM_OK;
    }
    int32_t k = 0;
    if (indexed(name, "io", "", 0x1800, &k) && k >= 0x1000 && whole(value, 0, kByte)) {
        b->io[k - 0x1000] = uint8_t(value);
        return SIM_OK;
    }
    if (indexed(name, "motor", "", 2, &k) && whole(value, 1, 5)) {
        b->motors[k] = QbMove{int32_t(value), int32_t(value), -1};
        return SIM_OK;
    }
    if (name == "key" && f->fkey != 0 && whole(value, 0, kByte)) {
        b->reports.push_back(qb_frame(f->fkey, std::string(1, char(int32_t(value)))));
        return SIM_OK;
    }
    QbMove *move = name == "align_view" && f->align_view != 0  ? &b->align_view
                   : name == "ring_spot" && f->ring_spot != 0 ? &b->ring_spot
                                                                : nullptr;
    if (move != nullptr && whole(value, 0, 1)) {
        *move = QbMove{int32_t(value), int32_t(value), -1};
        b->reports.push_back(qb_frame(move == &b->align_view ? f->align_view : f->ring_spot,
                                      std::string(1, char(int32_t(value)))));
        return SIM_OK;
    }
    return SIM_BAD_ARGUMENT;
}

int32_t qb_state(void *state, const std::string &name, double *value)
{
    auto *b = static_cast<QbBoard *>(state);
    std::lock_guard<std::mutex> hold(b->lock);
    const int64_t now = qb_now_us(b);
    qb_update_moves(b, now);
    for (const Named &n : kNamed) {
        if (name == n.name) {
            *value = b->*n.field;
            return SIM_OK;
        }
    }
    if (name == "ostrel_position") {
        *value = double(int32_t(qb_ostrel_count(b)));
        return SIM_OK;
    }
    if (int32_t *pc = pc_reading(b, name)) {
        *value = *pc;
        return SIM_OK;
    }
    if (int32_t *adc = adc_reading(b, name)) {
        *value = *adc;
        return SIM_OK;
    }
    int32_t k = 0, point = 0;
    if (indexed(name, "gain", "", 3, &k))
        *value = b->gains[k];
    else if (indexed(name, "triple_gain", "", 3, &k))
        *value = b->triple_gains[k];
    else if (indexed(name, "custom", "", 8, &k))
        *value = b->custom_camera[k];
    else if (indexed(name, "motor", "", 2, &k))
        *value = b->motors[k].at;
    else if (indexed(name, "io", "", 0x1800, &k) && k >= 0x1000)
        *value = b->io[k - 0x1000];
    else if (indexed(name, "slot", "_id", QB_SLOTS, &k))
        *value = b->slots[k].loaded ? b->slots[k].id : 255;
    else if (indexed(name, "slot", "_points", QB_SLOTS, &k))
        *value = double(b->slots[k].points.size());
    else if (slot_point(name, &k, &point) && size_t(point) < b->slots[k].points.size())
        *value = b->slots[k].points[size_t(point)];
    else if (name == "llc_set")
        *value = b->llc_set ? 1 : 0;
    else if (name == "align_view")
        *value = b->align_view.at;
    else if (name == "ring_spot")
        *value = b->ring_spot.at;
    else if (name == "align_view_moving")
        *value = b->align_view.until_us >= 0 ? 1 : 0;
    else if (name == "ring_spot_moving")
        *value = b->ring_spot.until_us >= 0 ? 1 : 0;
    else if (name == "ramp_slot")
        *value = b->playing;
    else if (name == "ramp_starts")
        *value = double(b->ramp_starts);
    else if (name == "trigger_us")
        *value = double(b->trigger_us);
    else if (name == "ramp_busy") {
        std::string idle;
        uint8_t none = 0;
        qb_ramp_command(b, QO_RAMP_IDLE, &none, 0, &idle);
        *value = idle[0] == 0 ? 1 : 0;
    } else if (name == "pzt_nm")
        *value = qb_pzt_nm_at(b, now);
    else if (name == "reports_pending")
        *value = double(b->reports.size());
    else if (name == "commands")
        *value = double(b->commands);
    else
        return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

void qb_pifoc_readings(QbBoard *b, const ScBoard &c)
{
    // Shift 4: the counts are the readings themselves.
    b->adc_shift = b->pc_shift = 4;
    b->adc_data = c.pifoc_leakage;
    if (!(c.pifoc_comp_gain > 0))
        return;
    // A scan's readings run from the first to the last through the mid one; the first and last lie
    // 0.98 of the mid one's distance from the leakage either side of it.
    const double span = c.pifoc_comp_span / c.pifoc_comp_gain;
    const double readings[5] = {0.02 * span, 1.98 * span, 0.02 * span, span, 1.98 * span};
    for (int i = 0; i < 5; ++i) {
        double v = c.pifoc_leakage + readings[i];
        b->pc[i] = int32_t(v < -kLong ? -kLong : v > kLong ? kLong : v);
    }
}
