// The four simulated serial boards of a test program and their records.
#include "support/board_world.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "config/si_enums.h"
#include "core/dev_events.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/serial_board/ur_protocol.h"

namespace {

// A board's position here is also its index in g_devices, in si_records and in the model words of
// start, so all of them must keep the same order.
constexpr int32_t kBoards[] = {IB_VOVE, IB_HVT, IB_TRU, IB_TFX};

// Gives -1 for a board that is not one of the four; record then answers null and device an empty
// name.
int index_of(int32_t board)
{
    for (int i = 0; i < 4; ++i) {
        if (kBoards[i] == board)
            return i;
    }
    return -1;
}

// Static storage, because the system records keep pointers to these names.
char g_devices[4][8] = {"COM3", "COM4", "COM5", "COM6"};

}  // namespace

// Printable characters stand for themselves, a backslash is doubled and the rest become escapes:
// "41 0D 03" gives the visible text A\r\x03.
std::string bytes(const std::string &hex)
{
    std::istringstream in(hex);
    std::string out, word;
    while (in >> word) {
        unsigned value = unsigned(std::strtoul(word.c_str(), nullptr, 16));
        char c = char(value);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (value >= 32 && value < 127)
            out += c;
        else {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02X", value);
            out += text;
        }
    }
    return out;
}

BoardWorld::BoardWorld(double time_scale, const std::string &extra) : scale_(time_scale), extra_(extra) {}

// This body runs before world_ is destroyed, so the ports are closed while the simulated boards
// still exist.
BoardWorld::~BoardWorld()
{
    for (sysInfo &si : si_records) {
        if (si.instrHandle != SIO_CLOSED)
            ur_closeQB(&si.instrHandle);
        si.instrDevice = nullptr;
    }
}

bool BoardWorld::start()
{
    std::string text = "time_scale = " + std::to_string(scale_) + "\n[instrument]\n";
    const char *words[] = {"QB1", "QB2", "TRU", "TFX"};
    // The com number must agree with g_devices: i = 2 writes com = 5, and record 2 opens COM5.
    for (int i = 0; i < 4; ++i)
        text += "[[devices]]\nmodel = \"" + std::string(words[i]) + "\"\ncom = " + std::to_string(3 + i) + "\n";
    text += extra_;
    if (!world_.start(text)) {
        error_ = world_.error();
        return false;
    }
    dev_init_cntrl(0);
    for (int i = 0; i < 4; ++i) {
        sysInfo &si = si_records[i];
        // Cleared first, since clearing later would undo the fields set below.
        si_clear(&si);
        si.instrBdType = kBoards[i];
        si.instrDevice = g_devices[i];
        si.systemType = SYSTEM_UNKNOWN;
        if (ur_initQB(&si) != NO_ERROR) {
            error_ = std::string("ur_initQB failed on ") + g_devices[i];
            return false;
        }
    }
    // Drops what opening the ports logged, so a test's first sent shows only its own commands.
    forget();
    return true;
}

sysInfo *BoardWorld::record(int32_t board) const
{
    int i = index_of(board);
    return i < 0 ? nullptr : &si_records[i];
}

const char *BoardWorld::device(int32_t board)
{
    int i = index_of(board);
    return i < 0 ? "" : g_devices[i];
}

// Reading also clears the log, so keep the result if it is needed twice.
std::vector<std::string> BoardWorld::sent(int32_t board) const
{
    std::vector<std::string> lines = sim_log_lines(device(board));
    sim().log_clear(device(board));
    return lines;
}

void BoardWorld::forget() const
{
    for (int32_t board : kBoards)
        sim().log_clear(device(board));
}

double BoardWorld::state(int32_t board, const char *name) const
{
    return sim_state_value(device(board), name);
}

bool BoardWorld::set(int32_t board, const char *name, double value) const
{
    return sim().device_set(device(board), name, value) == SIM_OK;
}

bool BoardWorld::fault(int32_t board, const char *kind, int64_t from, int64_t times, int64_t value) const
{
    return sim().fault(device(board), kind, from, times, value, -1) == SIM_OK;
}
