// The readers of the reports a board sends on its own: function keys and mode changes of HVT and
// TRU boards, the zoom and turret positions of VOVE boards, and any report of any serial board.
#include "hw/serial_board/qb_family.h"

#include <cstddef>

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/ur_protocol.h"

namespace {

// One report frame: its code and data byte. A checksum error (or a frame length no board sends) is a
// failed read here, not a status of its own.
int32_t read_report(sysInfo *si, uint8_t *code, uint8_t *data)
{
    uint8_t frame[UR_FRAME_BYTES];
    int32_t received = 0;
    int32_t status = ur_readQB(&si->instrHandle, frame, UR_EXPECT_REPORT, &received);
    if (status == UR_STATUS_CHECKSUM || status == UR_STATUS_REFUSED || (status == NO_ERROR && received < 3))
        return ERR_QB_RECV_FAILED;
    if (status == NO_ERROR) {
        *code = frame[0];
        *data = frame[1];
    }
    return status;
}

// A report an operator's event arrives in: its code, the event kind it gives and the data bytes it
// carries.
struct EventReport {
    uint8_t code;
    int32_t kind;
    uint8_t accepted[4];
    int accepted_count;
};

constexpr EventReport kHvtEvents[] = {
    {135, QB_EVENT_FKEY, {2, 8, 9, 12}, 4},
    {155, QB_EVENT_ALIGN_VIEW, {0, 1}, 2},
    {157, QB_EVENT_RING_SPOT, {0, 1}, 2},
};
constexpr EventReport kTruEvents[] = {
    {129, QB_EVENT_TRU_FKEY, {102, 108, 109, 112}, 4},
    {139, QB_EVENT_TRU_ALIGN_VIEW, {0, 1}, 2},
};

// One event of a board of the family: kind and data are stored once read, whatever they are; a
// report of another code or a data byte it never carries fails the read.
template <size_t N>
int32_t read_event(sysInfo *si, int32_t board, const EventReport (&events)[N], int32_t *kind, uint8_t *data)
{
    if (si == nullptr || si->instrBdType != board)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t code = 0;
    if (int32_t status = read_report(si, &code, data))
        return status;
    for (const EventReport &e : events) {
        if (e.code != code)
            continue;
        *kind = e.kind;
        for (int i = 0; i < e.accepted_count; ++i) {
            if (*data == e.accepted[i])
                return NO_ERROR;
        }
        break;
    }
    return ERR_QB_RECV_FAILED;
}

}  // namespace

int32_t qb_read_event(sysInfo *si, int32_t *kind, uint8_t *data)
{
    return read_event(si, IB_HVT, kHvtEvents, kind, data);
}

int32_t qb_tru_read_event(sysInfo *si, int32_t *kind, uint8_t *data)
{
    return read_event(si, IB_TRU, kTruEvents, kind, data);
}

int32_t qb_read_pos_report(sysInfo *si, int32_t *kind, int32_t *position)
{
    if (si == nullptr || si->instrBdType != IB_VOVE)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t code = 0, data = 0;
    if (int32_t status = read_report(si, &code, &data))
        return status;
    if (code != 155 && code != 156)
        return ERR_QB_RECV_FAILED;
    *kind = code == 155 ? QB_EVENT_ZOOM : QB_EVENT_TURRET;
    *position = int32_t(data) - 1;
    return NO_ERROR;
}

int32_t qb_read_unsolicited(sysInfo *si, int32_t *data)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    uint8_t code = 0, byte = 0;
    int32_t status = read_report(si, &code, &byte);
    if (status == NO_ERROR)
        *data = byte;
    return status;
}
