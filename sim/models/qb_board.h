// The serial instrument boards of the four command sets (QB1 on VOVE boards, QB2 on HVT boards, TRU
// and TFX) as one board model that each command set describes with its own table: frames
// [LEN][CMD][DATA][CKSUM] checked byte for byte (a request whose LEN or checksum is wrong is refused),
// the identity EEPROM, supply and PZT checks, light level, digital I/O, the ramp slots played on the
// family's point clock, the operator's keys and mechanisms reported without being asked, motors,
// Ostrel encoder, triple PZT, the PIFOC (its level and scanning ramps as the world sees them, its
// compensation readings). Settings and state by name are listed
// in qb_board_state.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sim/model_registry.h"
#include "sim/models/pos_source.h"
#include "sim/scenario.h"
#include "sim/serial_model.h"

// What a command of a set does on the board.
enum QbOp : uint8_t {
    QO_NONE = 0,        // not a command of the set (refused)
    QO_REPORT,          // a report code: the board sends it, never takes it (refused)
    QO_ACK,             // taken and acknowledged, nothing more
    QO_MOTOR_MOVE, QO_MOTOR_READ, QO_ZOOM_REPORT, QO_TURRET_REPORT,
    QO_PZT_SET, QO_PZT_POWER, QO_PZT_TYPE, QO_PZT_DISCONNECT, QO_PZT_CHECK,
    QO_LLC_SET, QO_LLC_READ, QO_LLC_MODE_SET, QO_LLC_MODE_READ, QO_LLC_STABLE,
    QO_EE_SERIAL_SET, QO_EE_SERIAL_READ, QO_EE_CAMERA_SET, QO_EE_CAMERA_READ, QO_EE_LIGHT_SET,
    QO_EE_LIGHT_READ, QO_EE_SYSTEM_SET, QO_EE_SYSTEM_READ, QO_EE_DATE_SET, QO_EE_DATE_READ,
    QO_EE_BOARD_SET, QO_EE_BOARD_READ,
    QO_ADC_P12, QO_ADC_N15, QO_ADC_P15, QO_ADC_P200, QO_SYSERR, QO_POWER_CHECK, QO_SW_VERSION,
    QO_RESET_UART, QO_READ_IO, QO_WRITE_IO, QO_CAMERA_RES, QO_CUSTOM_CAMERA,
    QO_RAMP_LOAD, QO_RAMP_DAC, QO_RAMP_DATA, QO_RAMP_COMPLETE, QO_RAMP_ABORT, QO_RAMP_DELETE,
    QO_RAMP_IDLE, QO_RAMP_START, QO_RAMP_REQUEST, QO_RAMP_RATE,
    QO_PIFOC_LEVEL, QO_PIFOC_RESET, QO_PC_READ, QO_PC_ADC_SET, QO_PC_ADC_READ, QO_COMP_LOAD,
    QO_PC_RAMP_DONE, QO_EXPANSION, QO_LCZ_DRIVE,
    QO_SHUTTER_STATE, QO_SHUTTER_OUTPUT, QO_WAND, QO_LOCK_POS, QO_WAND_MOTION, QO_AV_MODE,
    QO_VIDEO_PRINT, QO_RS_MODE, QO_AV_MOVING, QO_RS_MOVING, QO_AV_CHANGE, QO_RS_CHANGE,
    QO_OSTREL_INIT, QO_OSTREL_POS, QO_TRIPLE, QO_TRIPLE_RESET, QO_TRIPLE_STATUS, QO_TRIPLE_POWER,
    QO_TRIPLE_RAMP, QO_RADIUS_SLIDE, QO_DIFFUSER,
    QO_HDX_LOCKED, QO_HDX_ERROR, QO_HDX_RESET,
};

// One code of a command set: the LEN of its request, of its data reply (0: acknowledged), and what
// it does.
struct QbRow {
    uint8_t request_len;
    uint8_t reply_len;
    QbOp op;
};

struct QbBoard;

// A supply the board checks itself: its raw reading (index into QbBoard::adc), the range it must lie
// in, and the check codes it gives above and below the range.
struct QbSupplyLimit {
    int32_t adc;
    int32_t low, high;
    uint8_t over, under;
};

// A command set: its table (indexed by code) and what differs between the families.
struct QbFamily {
    const char *word;            // the scenario's model word ("QB1")
    int32_t board_type;          // the board type its EEPROM holds by default (1, 3, 6, 7)
    const QbRow *rows;
    int32_t count;
    // Light level: VOVE and TFX boards hold the top minus the level in 16 bits, HVT and TRU boards
    // the level in one byte below the limit.
    bool light_inverted;
    uint16_t light_top;          // inverted: the top; else the limit (the level stays below it)
    // Ramp points: the bits that drive the PZT, and their full scale.
    uint16_t point_mask;
    uint16_t point_top;
    // The time one point of a ramp lasts for its update rate, in microseconds.
    double (*point_us)(const QbBoard *board, uint16_t update_rate);
    bool pzt_power_switch;       // the PZT high voltage is switched by command (else always on)
    uint8_t bad_slot;            // the update-rate answer (and pending error) for a slot without a ramp
    // Report codes (0: the set has none).
    uint8_t fkey, align_view, ring_spot, zoom, turret;
    // The board drives a PIFOC alone (TFX); else only while its PZT type is the PIFOC.
    bool pifoc_scanner = false;
    // The supplies its power check tests from their readings (null: the check answers the
    // scenario's power_check alone), the list ending with an entry of adc -1.
    const QbSupplyLimit *supplies = nullptr;
};

constexpr int QB_SLOTS = 12;
constexpr int QB_IO_REGISTERS = 0x800;   // digital I/O 0x1000 to 0x17FF

struct QbSlot {
    bool loaded = false;
    uint8_t id = 255, polar = 0;
    uint16_t points_expected = 0, offset = 0, trig_start = 0, trig_end = 0, rate = 0;
    std::vector<uint16_t> points;
};

// A mechanism that takes time to move: its target and when it arrives (world time).
struct QbMove {
    int32_t at = 0, target = 0;
    int64_t until_us = -1;       // -1: not moving
};

struct QbBoard {
    std::mutex lock;
    const QbFamily *family = nullptr;
    int64_t origin_us = 0;       // world time 0 on the program's clock
    ScBoard cfg;
    ScPzt pzt;
    double line_us = 0;          // the camera's line period (the HVT board's point clock)

    // identity and readings (settable by name)
    int32_t serial = 0, system = 0, camera = 0, light = 0, board_type = 0, date = 0, sw_version = 0;
    int32_t error = 0, power_check = 0, pzt_check = 0, diffuser = 0;
    int32_t triple_pzt = 0, triple_status = 0, triple_power = 0, expansion = 0, radius_slide = 0;
    int32_t adc[4] = {};         // +12, -15, +15, high voltage
    int32_t stable = 1, motion = 0;
    int32_t ostrel_init = 0, ostrel_stable = 1, ostrel_error = 0;
    // The Ostrel encoder counts the stage's Z, 254 counts a wavelength, from ostrel_offset.
    PosSource ostrel_source;
    int64_t ostrel_offset = 0;
    int32_t pc[7] = {};          // min, max, first, mid, last (32-bit), min_vsync, max_vsync (16-bit)
    int32_t pc_shift = 4;
    int32_t adc_control = 0, adc_data = 0, adc_shift = 4;
    int32_t hdx_locked = 1, hdx_error = 0;

    // what the program set
    bool llc_set = false;
    int64_t llc_set_us = -1;     // when the light level was last set (program clock)
    int32_t llc_raw = 0, llc_mode = 0, llc_target = 0;
    int32_t gains[3] = {}, triple_gains[3] = {};
    int32_t pzt_on = 0, pzt_type = 0, disconnect = 0, dac = 0;
    int32_t shutter = 0, shutter_code = 0, wand = 0, lock_pos = 0, video_prints = 0, uart_resets = 0;
    int32_t camera_res = 0, custom_camera[8] = {}, custom_bytes = 0;
    int32_t lcz = 0, zoom_report = 0, turret_report = 0, ramp_done = 0;
    int32_t pifoc_level = 0, pifoc_reset = 0, pifoc_reset_byte = 0;
    int32_t pifoc_level_before = 0;   // the level until pifoc_level_us (world time), when it changed
    int64_t pifoc_level_us = -1;
    double pifoc_nm_per_count = 0;
    int32_t adc_select = 0, adc_gain = 0, adc_third = 0, adc_filter = 0;
    int32_t comp_slot = -1, comp_gain = 0, comp_interlace = 0, comp_skip = 0, comp_filter = 0, comp_buckets = 0;
    uint8_t io[QB_IO_REGISTERS] = {};
    QbMove align_view, ring_spot, motors[2];
    // Polls of the moving flags still answered "moving" whatever the mechanism does (-1: it tells).
    int32_t av_polls = -1, rs_polls = -1;

    // ramp slots and the ramp playing
    QbSlot slots[QB_SLOTS];
    int32_t loading = -1;        // the slot a load fills, -1 none
    QbSlot incoming;
    bool driven = false;         // a ramp has played or the DAC been written: the board drives the PZT
    bool output_from_ramp = false;
    int32_t playing = -1;        // the slot last started, -1 none
    int64_t ramp_t0_us = 0;
    double ramp_point_us = 1;
    int64_t trigger_us = -1;
    int64_t ramp_starts = 0;
    bool ramp_aborted = false;
    int64_t aborted_at_us = 0;

    std::deque<std::string> reports;    // frames to send without being asked
    int64_t commands = 0;               // requests taken (refusals included)
};

// A board model of the command set for a serial host, its state taken from the world's scenario.
SerialModel qb_model(const QbFamily &family, World *world);
// The model kind of a command set as the world's table lists it.
ModelKind qb_kind(const QbFamily &family, SerialModel (*make)(World *, const ScDevice &));

// ---- inside the model (qb_board*.cpp) ----

// World time now.
int64_t qb_now_us(const QbBoard *b);
// A frame [LEN][CMD][data][CKSUM].
std::string qb_frame(uint8_t cmd, const std::string &data);
// Carries out a request of the set's row; false to refuse it. The reply's data bytes go to *data.
bool qb_perform(QbBoard *b, uint8_t code, const QbRow &row, const uint8_t *request, size_t size, std::string *data);
// The ramp commands (qb_board_ramps.cpp).
bool qb_ramp_command(QbBoard *b, QbOp op, const uint8_t *data, size_t size, std::string *reply);
// Mechanisms that arrived since the last look, and their reports (qb_board_ramps.cpp).
void qb_update_moves(QbBoard *b, int64_t now);
// The point clock of VOVE and TFX boards: 4 MHz divided by 65536 minus the update rate.
double qb_4mhz_point_us(const QbBoard *b, uint16_t update_rate);
// Whether the PIFOC is the scanner the ramps and the world see (else the PZT).
inline bool qb_pifoc_scans(const QbBoard *b)
{
    return b->family->pifoc_scanner || b->pzt_type == 1;
}
// The PZT displacement at a world time (the PIFOC's while it is the scanner).
double qb_pzt_nm_at(QbBoard *b, int64_t world_us);
// The Ostrel encoder's 32-bit count now, and the setting that makes it read a count now.
uint32_t qb_ostrel_count(QbBoard *b);
void qb_ostrel_set(QbBoard *b, int64_t count);
// The PIFOC's compensation readings from the scenario: the leakage the ADC reads and the five
// readings of a scan (qb_board_state.cpp).
void qb_pifoc_readings(QbBoard *b, const ScBoard &c);
// Settings and state by name (qb_board_state.cpp).
int32_t qb_set(void *state, const std::string &name, double value);
int32_t qb_state(void *state, const std::string &name, double *value);
