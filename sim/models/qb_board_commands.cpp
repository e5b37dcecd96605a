// What the board model does for each command of its set (the ramp commands are in
// qb_board_ramps.cpp): the reply's data bytes, or a refusal for a request it cannot carry out.
#include "sim/setting_stamp.h"
#include "sim/models/qb_board.h"

#include <cmath>

#include "platform/clock.h"

namespace {

// Both ends belong to the range: 0x1000 maps to io[0] and 0x17FF to io[0x7FF], the last of the
// QB_IO_REGISTERS bytes. A change here has to change that size too.
constexpr uint16_t kIoFirst = 0x1000, kIoLast = 0x17FF;
// The wavelength is written in millimetres, so this comes to about 401,269 counts per mm: a stage
// move of 0.001 mm reads as about 401 counts.
constexpr double kOstrelCountsPerMm = 254.0 / 632.991528e-6;

int64_t ostrel_raw(QbBoard *b)
{
    return std::llround(ps_read_mm(&b->ostrel_source) * kOstrelCountsPerMm);
}

// Fields on the wire are high byte first: 0x12 0x34 reads as 0x1234. bytes16 and bytes32 write
// replies in the same order.
uint16_t u16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

std::string bytes16(uint32_t v)
{
    return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)};
}

std::string bytes32(uint32_t v)
{
    return bytes16(v >> 16) + bytes16(v & 0xFFFF);
}

// Only the low byte goes out, so a state value above 255 loses its upper bits and -1 is sent as
// 0xFF.
std::string one(int32_t v)
{
    return std::string(1, char(v & 0xFF));
}

// Starts a mechanism's move to a target; it arrives after the scenario's move time.
void start_move(QbBoard *b, QbMove *move, int32_t target)
{
    // The position in move->at stays the old one until qb_update_moves sees the arrival time pass.
    // A second command before then replaces both target and time, so the first target is never
    // reached or reported.
    move->target = target;
    move->until_us = qb_now_us(b) + b->cfg.move_ms * 1000;
}

bool moving(const QbBoard *b, const QbMove &move)
{
    // The arrival instant itself counts as arrived, the same boundary qb_update_moves uses. The -1
    // of an idle mechanism has to be tested apart from the time.
    return move.until_us >= 0 && qb_now_us(b) < move.until_us;
}

// The moving flag a poll reads: the mechanism's, or "moving" while polls are counted down.
int32_t moving_flag(const QbBoard *b, const QbMove &move, int32_t *polls)
{
    // With *polls at 2 the answers are 1, 1, then 0 on every later poll: the count stops at 0, not
    // -1, so the mechanism is not consulted again until the setting changes.
    if (*polls < 0)
        return moving(b, move) ? 1 : 0;
    if (*polls == 0)
        return 0;
    --*polls;
    return 1;
}

// The identity fields: set from the request's data, read into the reply.
bool eeprom(QbBoard *b, QbOp op, const uint8_t *d, std::string *reply)
{
    switch (op) {
    case QO_EE_SERIAL_SET:
        // The halves are joined as unsigned so that a high byte of 0x80 or more is not shifted
        // into a signed int. The bytes 00 01 E2 40 give 123456.
        b->serial = int32_t((uint32_t(u16(d)) << 16) | u16(d + 2));
        return true;
    case QO_EE_SERIAL_READ:
        *reply = bytes32(uint32_t(b->serial));
        return true;
    case QO_EE_CAMERA_SET:
        b->camera = d[0];
        return true;
    case QO_EE_CAMERA_READ:
        *reply = one(b->camera);
        return true;
    case QO_EE_LIGHT_SET:
        b->light = d[0];
        return true;
    case QO_EE_LIGHT_READ:
        *reply = one(b->light);
        return true;
    case QO_EE_SYSTEM_SET:
        b->system = d[0];
        return true;
    case QO_EE_SYSTEM_READ:
        *reply = one(b->system);
        return true;
    case QO_EE_DATE_SET:
        b->date = u16(d);
        return true;
    case QO_EE_DATE_READ:
        *reply = bytes16(uint32_t(b->date));
        return true;
    case QO_EE_BOARD_SET:
        b->board_type = d[0];
        return true;
    case QO_EE_BOARD_READ:
        *reply = one(b->board_type);
        return true;
    default:
        return false;
    }
}

constexpr int32_t kManualMode = 0;

// The board's light value: false when it is beyond the board's range.
bool set_light(QbBoard *b, int32_t raw)
{
    const QbFamily *f = b->family;
    // The two kinds differ at the top itself. Where the board holds top minus level, raw equal to
    // the top is level 0 and is accepted; where it holds the level, the limit is already out of
    // range. The test for negative values matters for manual mode, where top minus a target above
    // the top falls below zero. A refused value changes neither the level nor its time stamp.
    if (raw < 0 || (f->light_inverted ? raw > f->light_top : raw >= f->light_top))
        return false;
    b->llc_raw = raw;
    b->llc_set = true;
    b->llc_set_us = setting_stamp_us();
    return true;
}

bool light(QbBoard *b, QbOp op, const uint8_t *d, size_t n, std::string *reply)
{
    const QbFamily *f = b->family;
    switch (op) {
    case QO_LLC_SET:
        return set_light(b, f->light_inverted ? u16(d) : d[0]);
    case QO_LLC_READ:
        *reply = f->light_inverted ? bytes16(uint32_t(b->llc_raw)) : one(b->llc_raw);
        return true;
    case QO_LLC_MODE_SET:
        b->llc_mode = d[0];
        // The target takes two bytes or one depending on the data length in the set's table: three
        // data bytes mean mode plus a 16-bit target, fewer mean mode plus one byte.
        b->llc_target = n >= 3 ? u16(d + 1) : d[1];
        // Manual control holds the light at the level the command gives (the program's level, which
        // the boards that take the top minus the level hold as that difference); a target beyond the
        // board's range leaves the light where it is.
        if (b->llc_mode == kManualMode)
            set_light(b, f->light_inverted ? int32_t(f->light_top) - b->llc_target : b->llc_target);
        // The command is acknowledged whatever set_light answered, and mode and target stay
        // stored. QO_LLC_SET differs here: it passes the refusal on to the host.
        return true;
    case QO_LLC_MODE_READ:
        *reply = one(b->llc_mode);
        return true;
    case QO_LLC_STABLE:
        *reply = one(b->stable);
        return true;
    default:
        return false;
    }
}

// The operator's wands, mechanisms and shutter (HVT and TRU boards).
bool operator_panel(QbBoard *b, QbOp op, const uint8_t *d, std::string *reply)
{
    switch (op) {
    case QO_SHUTTER_STATE:
        b->shutter = d[0];
        return true;
    case QO_SHUTTER_OUTPUT:
        b->shutter_code = d[0];
        return true;
    case QO_WAND:
        b->wand = d[0];
        return true;
    case QO_LOCK_POS:
        b->lock_pos = d[0];
        return true;
    case QO_WAND_MOTION:
        *reply = one(b->motion);
        return true;
    case QO_AV_MODE:
        *reply = one(b->align_view.at);
        return true;
    case QO_RS_MODE:
        *reply = one(b->ring_spot.at);
        return true;
    case QO_VIDEO_PRINT:
        ++b->video_prints;
        return true;
    case QO_AV_MOVING:
        *reply = one(moving_flag(b, b->align_view, &b->av_polls));
        return true;
    case QO_RS_MOVING:
        *reply = one(moving_flag(b, b->ring_spot, &b->rs_polls));
        return true;
    case QO_AV_CHANGE:
    case QO_RS_CHANGE:
        // These mechanisms have two positions, 0 and 1; any other target is refused before a move
        // starts.
        if (d[0] > 1)
            return false;
        start_move(b, op == QO_AV_CHANGE ? &b->align_view : &b->ring_spot, d[0]);
        return true;
    default:
        return false;
    }
}

// The HVT board's encoder, triple PZT, radius slide and diffuser; the TFX board's laser head.
bool accessories(QbBoard *b, QbOp op, const uint8_t *d, std::string *reply)
{
    switch (op) {
    case QO_OSTREL_INIT:
        *reply = one(b->ostrel_init);
        return true;
    // The reply is six bytes: the 32-bit count, the stable flag and the error code.
    case QO_OSTREL_POS:
        *reply = bytes32(qb_ostrel_count(b)) + one(b->ostrel_stable) + one(b->ostrel_error);
        return true;
    case QO_TRIPLE:
        *reply = one(b->triple_pzt);
        return true;
    case QO_TRIPLE_RESET:
        b->triple_status = 0;
        return true;
    case QO_TRIPLE_STATUS:
        *reply = one(b->triple_status);
        return true;
    case QO_TRIPLE_POWER:
        *reply = one(b->triple_power);
        return true;
    // Of these three gains, qb_pzt_nm_at uses the first, and only when it exceeds the first gain
    // of QO_PZT_SET.
    case QO_TRIPLE_RAMP:
        for (int i = 0; i < 3; ++i)
            b->triple_gains[i] = u16(d + 2 * i);
        return true;
    case QO_RADIUS_SLIDE:
        *reply = one(b->radius_slide);
        return true;
    case QO_DIFFUSER:
        *reply = one(b->diffuser);
        return true;
    case QO_HDX_LOCKED:
        *reply = one(b->hdx_locked);
        return true;
    case QO_HDX_ERROR:
        *reply = one(b->hdx_error);
        return true;
    case QO_HDX_RESET:
        b->hdx_error = 0;
        return true;
    default:
        return false;
    }
}

// The VOVE board's motors, their reports, LCZ drive, expansion board and PIFOC compensation.
bool vove(QbBoard *b, QbOp op, const uint8_t *d, std::string *reply)
{
    switch (op) {
    case QO_MOTOR_MOVE:
        // Byte 0 picks the motor and byte 2 the position, 1 to 5. The motor index must be checked
        // before it reaches the two-entry array; motor 0 reports through the zoom code and motor 1
        // through the turret code.
        if (d[0] > 1 || d[2] < 1 || d[2] > 5)
            return false;
        start_move(b, &b->motors[d[0]], d[2]);
        return true;
    case QO_MOTOR_READ:
        // Until the motor arrives this reads the position it left, not the one it is heading for.
        if (d[0] > 1)
            return false;
        *reply = one(b->motors[d[0]].at);
        return true;
    case QO_ZOOM_REPORT:
        b->zoom_report = d[0];
        return true;
    case QO_TURRET_REPORT:
        b->turret_report = d[0];
        return true;
    case QO_LCZ_DRIVE:
        b->lcz = d[0];
        return true;
    case QO_EXPANSION:
        *reply = one(b->expansion);
        return true;
    // The two 16-bit readings go first although they are stored last, then the five 32-bit ones
    // and the shift: 4 + 20 + 1 = 25 bytes.
    case QO_PC_READ:
        *reply = bytes16(uint32_t(b->pc[5])) + bytes16(uint32_t(b->pc[6]));
        for (int i = 0; i < 5; ++i)
            *reply += bytes32(uint32_t(b->pc[i]));
        *reply += one(b->pc_shift);
        return true;
    case QO_PC_ADC_SET:
        b->adc_select = d[0];
        b->adc_gain = d[1];
        b->adc_third = d[2];
        b->adc_filter = u16(d + 3);
        return true;
    case QO_PC_ADC_READ:
        // Selector 0 reads the control value and 1 the data value; both are preceded by the same
        // shift byte.
        if (d[0] > 1)
            return false;
        *reply = one(b->adc_shift) + bytes32(uint32_t(d[0] == 0 ? b->adc_control : b->adc_data));
        return true;
    case QO_COMP_LOAD:
        b->comp_slot = d[0];
        b->comp_gain = d[1];
        b->comp_interlace = d[2];
        b->comp_skip = d[3];
        b->comp_filter = u16(d + 4);
        b->comp_buckets = u16(d + 6);
        return true;
    case QO_PC_RAMP_DONE:
        ++b->ramp_done;
        return true;
    case QO_PIFOC_LEVEL:
        // The old level has to be saved before it is overwritten, because qb_pzt_nm_at may be
        // asked about a time before this command and then answers with it. Just one step is
        // remembered: a time before the previous command also gets the previous level.
        b->pifoc_level_before = b->pifoc_level;
        b->pifoc_level_us = qb_now_us(b);
        b->pifoc_level = u16(d);
        // The level holds the PIFOC where it is told, whatever scanning ramp played before.
        if (qb_pifoc_scans(b)) {
            b->driven = true;
            b->output_from_ramp = false;
        }
        return true;
    case QO_PIFOC_RESET:
        b->pifoc_reset = u16(d);
        b->pifoc_reset_byte = d[2];
        return true;
    default:
        return false;
    }
}

// The power check's code: the one the scenario or a test set, else the first supply whose reading
// lies outside its range.
int32_t power_check(const QbBoard *b)
{
    // A code that was set wins over the readings, and a family without a supply table reports only
    // that code.
    if (b->power_check != 0 || b->family->supplies == nullptr)
        return b->power_check;
    // The table's order decides which fault is reported when several supplies are out, since the
    // first one found ends the search. The entry with adc -1 ends the loop, so a table without it
    // would run past its end.
    for (const QbSupplyLimit *s = b->family->supplies; s->adc >= 0; ++s) {
        // The limits themselves are within range: with low 100 and high 140, a reading of 140
        // passes and 141 gives the over code.
        if (b->adc[s->adc] > s->high)
            return s->over;
        if (b->adc[s->adc] < s->low)
            return s->under;
    }
    return 0;
}

bool checks_and_settings(QbBoard *b, QbOp op, const uint8_t *d, size_t n, std::string *reply)
{
    switch (op) {
    case QO_ACK:
        return true;
    // The reading is found by the distance of the op from QO_ADC_P12, so these four ops must stay
    // adjacent in QbOp and in the order of QbBoard::adc: +12, -15, +15, high voltage.
    case QO_ADC_P12:
    case QO_ADC_N15:
    case QO_ADC_P15:
    case QO_ADC_P200:
        *reply = one(b->adc[op - QO_ADC_P12]);
        return true;
    case QO_SYSERR:
        *reply = one(b->error);
        b->error = 0;   // a pending error is reported once
        return true;
    case QO_POWER_CHECK:
        *reply = one(power_check(b));
        return true;
    case QO_PZT_CHECK:
        *reply = one(b->pzt_check);
        return true;
    case QO_SW_VERSION:
        *reply = one(b->sw_version);
        return true;
    case QO_RESET_UART:
        ++b->uart_resets;
        return true;
    case QO_READ_IO:
    case QO_WRITE_IO: {
        const uint16_t address = u16(d);
        // The check must come before the subtraction, which would otherwise index outside io. A
        // read echoes the address ahead of the value; a write returns no data.
        if (address < kIoFirst || address > kIoLast)
            return false;
        if (op == QO_WRITE_IO)
            b->io[address - kIoFirst] = d[2];
        else
            *reply = bytes16(address) + one(b->io[address - kIoFirst]);
        return true;
    }
    case QO_PZT_SET:
        // Sets differ in how many gains the command carries. One that is absent becomes 0 instead
        // of keeping its old value: with two data bytes, gains[0] is read and the other two are
        // cleared.
        for (size_t i = 0; i < 3; ++i)
            b->gains[i] = 2 * i + 1 < n ? u16(d + 2 * i) : 0;
        return true;
    case QO_PZT_POWER:
        // While this is off, qb_pzt_nm_at gives zero displacement, for the PIFOC as well as for
        // the PZT.
        b->pzt_on = d[0] != 0;
        return true;
    case QO_PZT_TYPE:
        // Type 1 makes the PIFOC the scanner, which changes how qb_pzt_nm_at reads ramp points and
        // whether a PIFOC level takes over the output.
        b->pzt_type = d[0];
        return true;
    case QO_PZT_DISCONNECT:
        b->disconnect = d[0];
        return true;
    case QO_CAMERA_RES:
        b->camera_res = d[0];
        return true;
    case QO_CUSTOM_CAMERA:
        // At most eight bytes are kept. Entries past custom_bytes still hold what an earlier,
        // longer command left, so the count must be read along with the array.
        b->custom_bytes = int32_t(n < 8 ? n : 8);
        for (int32_t i = 0; i < b->custom_bytes; ++i)
            b->custom_camera[i] = d[i];
        return true;
    default:
        return false;
    }
}

}  // namespace

bool qb_perform(QbBoard *b, uint8_t, const QbRow &row, const uint8_t *request, size_t size, std::string *data)
{
    const uint8_t *d = request + 2;                      // the request's data bytes
    // The data length comes from the set's table, and a LEN below 2 gives 0 instead of wrapping to
    // a huge size. Most handlers read fixed offsets of d without a length, so a row's request_len
    // has to cover the bytes its op reads.
    const size_t n = row.request_len >= 2 ? row.request_len - 2 : 0;
    if (size < 2)
        return false;
    switch (row.op) {
    case QO_RAMP_LOAD:
    case QO_RAMP_DAC:
    case QO_RAMP_DATA:
    case QO_RAMP_COMPLETE:
    case QO_RAMP_ABORT:
    case QO_RAMP_DELETE:
    case QO_RAMP_IDLE:
    case QO_RAMP_START:
    case QO_RAMP_REQUEST:
    case QO_RAMP_RATE:
        return qb_ramp_command(b, row.op, d, size - 2, data);
    default:
        break;
    }
    // A group answers false both for an op that is not its own and for one it refuses. The chain
    // works because each op is handled in one group only: a refused request falls through the rest
    // and ends as false, as do QO_NONE and QO_REPORT. An op added to two groups could be refused
    // by the first and carried out by the second.
    return eeprom(b, row.op, d, data) || light(b, row.op, d, n, data) || operator_panel(b, row.op, d, data) ||
           accessories(b, row.op, d, data) || vove(b, row.op, d, data) ||
           checks_and_settings(b, row.op, d, n, data);
}

uint32_t qb_ostrel_count(QbBoard *b)
{
    // The sum is made in 64 bits and then cut to 32, so the count wraps like a hardware counter:
    // -1 reads as 0xFFFFFFFF.
    return uint32_t(uint64_t(ostrel_raw(b) + b->ostrel_offset));
}

void qb_ostrel_set(QbBoard *b, int64_t count)
{
    // The stage is not moved; only the offset changes. With a raw count of 1000, setting 0 stores
    // -1000, and a later raw count of 1401 reads 401.
    b->ostrel_offset = count - ostrel_raw(b);
}
