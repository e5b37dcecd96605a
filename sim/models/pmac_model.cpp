// The PMAC board model: its variables, the board program that follows the host's writes, motors
// driving the world's stage, its commands and the characters it sends unasked.
#include "sim/models/pmac_model.h"

#include <memory>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "platform/event.h"
#include "sim/model_log.h"
#include "sim/models/pmac_params.h"
#include "sim/scenario.h"
#include "sim/sim_api.h"
#include "sim/stage.h"
#include "sim/world.h"

namespace {

// Plays a motion board out of a map of numbered variables and eight motors that move axes of the
// world's stage. pmac_set stores a value and starts whatever that write triggers, pmac_get
// computes the live variables and takes the rest from the map, and pmac_command handles text
// commands. No thread runs here: these three and read_state first call update, which compares the
// clock with what was started and completes moves, homing and the busy time. make fills the map
// and the motors; set_setting changes flags that make the board misbehave.
constexpr int32_t kMotors = 8;
constexpr int32_t kHomingAction = 11, kKillSwitch = 21, kErrLimit = 18;
constexpr int32_t kParkEnabled = 0x400, kReleased = 2, kHomingBusy = 0x800;

// The variables the board program watches or answers (its own copy of the numbers).
enum : uint32_t {
    P_FW_MAJOR = 1, P_FW_MINOR = 2, P_CONFIG = 3, P_CONFIG_MAJOR = 7, P_CONFIG_MINOR = 8, P_FIND_HOME = 21,
    P_HOME_DONE = 22, P_HOME_OK = 23, P_STATUS = 27, P_DELAY = 28, P_CURRENT = 30, P_BUSY = 31, P_JOY_ENABLE = 71,
    P_JOY_SELECT = 72, P_CLAMP = 73, P_CLAMP_SELECT = 74, P_FOCUS_STATUS = 86, P_AUTO_FOCUS = 87,
    P_ACTION = 950, P_PARAMETER = 951, P_REQUEST = 952, P_TOGGLE = 953, M_FOCUS_ZERO = 987, M_POWER_ON = 1008,
};
// Per motor n: 100 n + these.
enum : uint32_t {
    // Motor 3's position, offset 67, is therefore P367.
    I_SPEED = 16, M_HOME = 45, M_PARK = 97, P_TARGET = 50, P_JOY = 51, P_MODE = 52, P_ERROR = 58, P_STATE = 59,
    P_MOVE = 63, P_POSITION = 67, P_PARK_CONFIG = 82,
};

// Motors are numbered from 1 but stored from 0, so motor n is motors[n - 1]. A homing run sets
// homing and not moving, which keeps it out of the limit check for ordinary moves.
struct Motor {
    int32_t stage = -1;        // the stage axis it drives, -1 none
    int32_t mult = 16;
    double steps = 0;          // steps per stage unit
    double origin = 0;         // the stage position of count 0
    bool homing = false;
    bool moving = false;       // a move was started and has not been seen to end
    bool to_end = false;       // its target lay beyond the travel
    int32_t error = 0;
};

using Key = std::pair<char, uint32_t>;

}  // namespace

struct PmacModel {
    World *world = nullptr;
    PmacParams params;
    FaultPlan faults;
    ModelLog log;
    // The letter is part of the key, so P50 and M50 are separate variables.
    std::map<Key, double> vars;
    Motor motors[kMotors];
    bool open = false;
    std::deque<int32_t> unsolicited;
    std::string reply_chars;
    // Borrowed from the caller of pmac_arm and forgotten on pmac_close; it must stay alive between
    // the two.
    PlEvent *event = nullptr;
    int32_t toggle = 1;
    // The time at which the current action's busy word ends, or -1 when no end is pending.
    int64_t busy_until_us = -1;
    std::string display;
    // settings
    bool toggle_stuck = false, toggle_zero = false, busy_forever = false, home_never_done = false;
    // The number of the motor whose home-OK bit is withheld, 0 for none.
    int32_t home_ok_lacks = 0;
    bool kill = false, clamp_stuck = false, joystick_stuck = false;
    int64_t busy_ms = 300;
    int32_t miss = 0;   // counts every move ends off its target (a motor that falls short or overshoots)
};

namespace {

int64_t now_us(const PmacModel *m)
{
    return w_now_us(m->world);
}

// Looks up without inserting, so reading an unknown variable does not create it.
double var(const PmacModel *m, char letter, uint32_t number, double fallback = 0)
{
    auto it = m->vars.find({letter, number});
    return it == m->vars.end() ? fallback : it->second;
}

int32_t ivar(const PmacModel *m, char letter, uint32_t number)
{
    return int32_t(var(m, letter, number));
}

void put(PmacModel *m, char letter, uint32_t number, double value)
{
    m->vars[{letter, number}] = value;
}

uint32_t motor_var(int32_t motor, uint32_t offset)
{
    return uint32_t(100 * motor) + offset;
}

// The test to make before position, count or stage_moving, which use the motor number and its
// stage axis unchecked.
bool driven(const PmacModel *m, int32_t motor)
{
    return motor >= 1 && motor <= kMotors && m->motors[motor - 1].stage >= 0;
}

double position(const PmacModel *m, int32_t motor)
{
    return st_position(m->world->stage, m->motors[motor - 1].stage, now_us(m));
}

// The distance from the origin in steps: with origin 10, 1000 steps a unit and the stage at 12.5,
// the count is 2500.
double count(const PmacModel *m, int32_t motor)
{
    const Motor &a = m->motors[motor - 1];
    return std::round((position(m, motor) - a.origin) * a.steps);
}

bool stage_moving(const PmacModel *m, int32_t motor)
{
    return st_moving(m->world->stage, m->motors[motor - 1].stage, now_us(m));
}

// Motions and homing runs that have ended since the last look; the busy word once its time is up.
void update(PmacModel *m)
{
    const int64_t now = now_us(m);
    bool homing = false;
    for (int32_t n = 1; n <= kMotors; ++n) {
        Motor &a = m->motors[n - 1];
        if (a.stage < 0 || stage_moving(m, n))
            continue;
        // The limit error needs both a target beyond the travel and an axis that now stands at a
        // limit, so a move stopped on the way there does not raise it.
        if (a.moving) {
            a.moving = false;
            if (a.to_end && st_limit(m->world->stage, a.stage, now) != 0)
                a.error = kErrLimit;
        }
        if (a.homing) {
            a.homing = false;
            const ScAxis conf = st_axis(m->world->stage, a.stage);
            // The home position becomes count 0. An axis without one takes the place where it came
            // to rest.
            a.origin = conf.has_home ? conf.home : position(m, n);
            const uint32_t bit = 1u << (n - 1);
            put(m, 'M', motor_var(n, M_HOME), 1);
            uint32_t done = uint32_t(ivar(m, 'P', P_HOME_DONE)) | bit;
            // Withholds the bit that would complete the requested set: with P21 at 7 and motors 1
            // and 2 done, motor 3 would turn 3 into 7, so P22 stays at 3.
            if (m->home_never_done && done == uint32_t(ivar(m, 'P', P_FIND_HOME)))
                done &= ~bit;
            put(m, 'P', P_HOME_DONE, done);
            // A motor without a home position ends its run as done but not as OK.
            if (n != m->home_ok_lacks && conf.has_home)
                put(m, 'P', P_HOME_OK, uint32_t(ivar(m, 'P', P_HOME_OK)) | bit);
        }
        homing = homing || a.homing;
    }
    // The loop above skips motors still travelling, so their homing flags are gathered here.
    // Without this pass a homing run would count as over at the first look.
    for (const Motor &a : m->motors)
        homing = homing || a.homing;
    if (ivar(m, 'P', P_CURRENT) == kHomingAction && !homing && !m->home_never_done) {
        put(m, 'P', P_CURRENT, 0);
        put(m, 'P', P_BUSY, 0);
    }
    // A homing run outlasts the busy time, so the clock may not end it; the block above does that
    // when the last motor has arrived.
    if (m->busy_until_us >= 0 && now >= m->busy_until_us && !m->busy_forever &&
        ivar(m, 'P', P_CURRENT) != kHomingAction) {
        m->busy_until_us = -1;
        put(m, 'P', P_BUSY, 0);
        put(m, 'P', P_CURRENT, 0);
    }
}

// The move variable is cleared first, even for a motor without an axis, so it acts as a trigger
// that the host sets anew for each move.
void start_move(PmacModel *m, int32_t n)
{
    Motor &a = m->motors[n - 1];
    put(m, 'P', motor_var(n, P_MOVE), 0);
    if (a.stage < 0 || a.steps <= 0)
        return;
    const double steps = var(m, 'P', motor_var(n, P_TARGET));
    // Any mode other than 1 is relative: at count 2500 a target of 500 means count 3000, before
    // miss is added.
    const bool absolute = ivar(m, 'P', motor_var(n, P_MODE)) == 1;
    const double target = (absolute ? steps : count(m, n) + steps) + m->miss;
    const double speed_var = var(m, 'I', motor_var(n, I_SPEED), 0);
    // The speed variable times 1000 is in steps, and dividing by the steps per unit gives stage
    // units: 50 with 1000 steps a unit gives 50. Without a positive value 0 is passed on.
    const double speed = speed_var > 0 ? speed_var * 1000.0 / a.steps : 0;
    a.error = 0;
    // The reverse of count: 3000 steps at 1000 a unit from origin 10 is stage position 13.
    a.to_end = st_move(m->world->stage, a.stage, a.origin + target / a.steps, speed, now_us(m));
    a.moving = true;
}

// Dropping homing here keeps the next update from taking the stopping place as a finished homing
// run, with a new origin and a done bit.
void stop_motor(PmacModel *m, int32_t n)
{
    Motor &a = m->motors[n - 1];
    if (a.stage >= 0)
        st_stop(m->world->stage, a.stage, now_us(m));
    a.homing = false;
}

// P21 holds one bit per motor, so 5 homes motors 1 and 3. The done and OK words start from 0, and
// update fills them as the motors arrive.
void start_homing(PmacModel *m)
{
    const uint32_t find = uint32_t(ivar(m, 'P', P_FIND_HOME));
    put(m, 'P', P_HOME_DONE, 0);
    put(m, 'P', P_HOME_OK, 0);
    put(m, 'P', P_CURRENT, kHomingAction);
    // The busy word reads 0x801 while homing, against 1 for other actions.
    put(m, 'P', P_BUSY, 1 | kHomingBusy);
    for (int32_t n = 1; n <= kMotors; ++n) {
        if (!(find & (1u << (n - 1))))
            continue;
        Motor &a = m->motors[n - 1];
        put(m, 'M', motor_var(n, M_HOME), 0);
        if (a.stage < 0) {
            // A requested motor without an axis counts as done at once; otherwise the done word
            // could not reach the requested one.
            put(m, 'P', P_HOME_DONE, uint32_t(ivar(m, 'P', P_HOME_DONE)) | (1u << (n - 1)));
            continue;
        }
        const ScAxis conf = st_axis(m->world->stage, a.stage);
        // An axis without a home position runs to the lower end of its travel.
        st_move(m->world->stage, a.stage, conf.has_home ? conf.home : conf.min, 0, now_us(m));
        a.homing = true;
        a.error = 0;
    }
}

// Any action number, even one the switch does not handle, flips the toggle, uses up the request
// and turns the board busy. The common words are written before the switch because actions 5 and
// 14 overwrite some of them.
void run_action(PmacModel *m, int32_t action)
{
    if (!m->toggle_stuck)
        m->toggle = m->toggle == 1 ? 2 : 1;
    put(m, 'P', P_REQUEST, 0);
    put(m, 'P', P_STATUS, m->kill ? kKillSwitch : 0);
    put(m, 'P', P_CURRENT, action);
    put(m, 'P', P_BUSY, 1);
    // Milliseconds to microseconds: the default 300 ends the busy time 300000 us from now.
    m->busy_until_us = now_us(m) + m->busy_ms * 1000;
    switch (action) {
    // The current action reads 0 at once, while the busy word stays 1 until its time is up.
    case 5:
        put(m, 'P', P_CURRENT, 0);
        break;
    case 6:
        for (int32_t n = 1; n <= kMotors; ++n)
            stop_motor(m, n);
        break;
    // The select word picks the motors and the enable word their new state: select 6 with enable 2
    // gives motor 2 the value 2 and motor 3 the value 0, and leaves the others alone.
    case 9: {
        const uint32_t enable = uint32_t(ivar(m, 'P', P_JOY_ENABLE)), select = uint32_t(ivar(m, 'P', P_JOY_SELECT));
        for (int32_t n = 1; n <= kMotors && !m->joystick_stuck; ++n) {
            if (select & (1u << (n - 1)))
                put(m, 'P', motor_var(n, P_JOY), (enable & (1u << (n - 1))) ? 2 : 0);
        }
        break;
    }
    case 14:
        start_homing(m);
        break;
    case 24: {
        const uint32_t clamp = uint32_t(ivar(m, 'P', P_CLAMP)), select = uint32_t(ivar(m, 'P', P_CLAMP_SELECT));
        // With clamp_stuck the loop does not run at all, yet the action still goes through its
        // busy time.
        for (int32_t n = 1; n <= kMotors && !m->clamp_stuck; ++n) {
            const uint32_t bit = 1u << (n - 1);
            if (!(select & bit) || !(ivar(m, 'P', motor_var(n, P_PARK_CONFIG)) & kParkEnabled))
                continue;
            const int32_t state = ivar(m, 'M', motor_var(n, M_PARK));
            // Only the released bit changes. For motor 2 a set clamp bit turns M297 from 2 into 0,
            // and a cleared one turns it back into 2.
            put(m, 'M', motor_var(n, M_PARK), (clamp & bit) ? (state & ~kReleased) : (state | kReleased));
        }
        break;
    }
    default:
        break;
    }
}

// The first condition that holds wins: the kill switch hides a motion, and a motion hides an error
// left from before. Only an idle motor tells joystick control, 6, from rest, 2.
int32_t motor_status(PmacModel *m, int32_t n)
{
    if (!driven(m, n))
        return 4;
    if (m->kill)
        return 7;
    if (stage_moving(m, n))
        return 1;
    if (m->motors[n - 1].error)
        return 3;
    return ivar(m, 'P', motor_var(n, P_JOY)) >= 2 ? 6 : 2;
}

// A per-motor variable: its motor (1 to 8) and its offset, or false.
bool per_motor(uint32_t number, int32_t *motor, uint32_t *offset)
{
    // These bounds keep the motor within 1 to 8: 367 splits into motor 3 and offset 67, and 899
    // into motor 8 and offset 99.
    if (number < 100 || number >= 900)
        return false;
    *motor = int32_t(number / 100);
    *offset = number % 100;
    return true;
}

// Packs the first 16 characters of the name into four words, the earliest character in the lowest
// byte, and fills up with zeros: "AB" gives 0x4241, or 16961. Longer names are cut.
void pack_config(PmacModel *m)
{
    const std::string &name = m->params.config_name;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t word = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const size_t at = i * 4 + k;
            if (at < name.size())
                word |= uint32_t(static_cast<unsigned char>(name[at])) << (8 * k);
        }
        // Stored as a signed number, so a word with its top bit set becomes negative and still
        // fits what ivar can return.
        put(m, 'P', P_CONFIG + i, double(int32_t(word)));
    }
    put(m, 'P', P_CONFIG_MAJOR, m->params.config_version[0]);
    put(m, 'P', P_CONFIG_MINOR, m->params.config_version[1]);
}

}  // namespace

// The values computed here win over the map, so what the host writes to a driven motor's position,
// state or error is stored but not read back. Motors without an axis read the map.
double pmac_get(PmacModel *m, char letter, uint32_t number, double fallback)
{
    update(m);
    int32_t n = 0;
    uint32_t offset = 0;
    if (letter == 'P' && per_motor(number, &n, &offset) && driven(m, n)) {
        if (offset == P_POSITION)
            return count(m, n);
        if (offset == P_STATE)
            return motor_status(m, n);
        if (offset == P_ERROR)
            return m->kill ? kKillSwitch : m->motors[n - 1].error;
    }
    if (letter == 'P' && number == P_TOGGLE)
        return m->toggle_zero ? 0 : m->toggle;
    // The stored status was set when the last action ran; this lets a kill switch thrown since
    // then show at once.
    if (letter == 'P' && number == P_STATUS && m->kill)
        return kKillSwitch;
    // Two independent bits: auto focus gives 1, M987 equal to 1 gives 4, and both together 5.
    if (letter == 'P' && number == P_FOCUS_STATUS)
        return (ivar(m, 'P', P_AUTO_FOCUS) ? 1 : 0) | (ivar(m, 'M', M_FOCUS_ZERO) == 1 ? 4 : 0);
    return var(m, letter, number, fallback);
}

// update runs before the value is stored; the other way round, an expiring busy time could wipe
// out the value just written. Only writes to P variables trigger anything.
void pmac_set(PmacModel *m, char letter, uint32_t number, double value)
{
    update(m);
    put(m, letter, number, value);
    int32_t n = 0;
    uint32_t offset = 0;
    if (letter != 'P')
        return;
    // Without P952 at 1 the action number is merely stored. run_action clears P952, so each action
    // needs a new request.
    if (number == P_ACTION && ivar(m, 'P', P_REQUEST) == 1) {
        run_action(m, int32_t(value));
    } else if (per_motor(number, &n, &offset) && offset == P_MOVE && value == 1 && ivar(m, 'P', P_DELAY) != 1) {
        start_move(m, n);
    } else if (number == P_DELAY && value == 0) {
        // Moves written while P28 was 1 have waited in the map with their trigger still at 1.
        // Writing 0 starts them together.
        for (int32_t k = 1; k <= kMotors; ++k) {
            if (ivar(m, 'P', motor_var(k, P_MOVE)) == 1)
                start_move(m, k);
        }
    } else if (number == P_BUSY && ivar(m, 'P', P_CURRENT) != kHomingAction && value == 0) {
        // The host has ended the busy state itself, so the pending end time is dropped.
        m->busy_until_us = -1;
    }
}

std::string pmac_command(PmacModel *m, const std::string &command)
{
    update(m);
    if (command == "\x01") {
        for (int32_t n = 1; n <= kMotors; ++n)
            stop_motor(m, n);
    } else if (command.size() >= 4 && command[0] == '&' && command.substr(command.size() - 2) == " A") {
        for (int32_t n = 1; n <= kMotors; ++n) {
            // "&2 A" stops the motors whose variable at offset 62 is 2; std::atoi reads the number
            // and halts at the space.
            if (ivar(m, 'P', motor_var(n, 62)) == std::atoi(command.c_str() + 1))
                stop_motor(m, n);
        }
    } else if (command.rfind("DISPLAY \"", 0) == 0 && command.size() >= 10 && command.back() == '"') {
        // Skips the nine characters up to and including the opening quote and drops the closing
        // one: DISPLAY "abc" has 13 characters and leaves 3. The length test above keeps one quote
        // from serving as both.
        m->display = command.substr(9, command.size() - 10);
    }
    // The characters queued by the reply_char setting go out once, with whichever command comes
    // next.
    std::string reply = m->reply_chars;
    m->reply_chars.clear();
    return reply;
}

bool pmac_ready(PmacModel *m)
{
    return !m->unsolicited.empty();
}

// The queue holds values from 0 to 255, so -1 can only mean that it is empty.
int32_t pmac_next_char(PmacModel *m)
{
    if (m->unsolicited.empty())
        return -1;
    const int32_t c = m->unsolicited.front();
    m->unsolicited.pop_front();
    return c;
}

// The character is queued before the event is set, so a woken reader finds it. With no event armed
// it waits for pmac_ready or pmac_next_char.
void pmac_push_char(PmacModel *m, int32_t character)
{
    m->unsolicited.push_back(character & 0xFF);
    if (m->event)
        pl_event_set(static_cast<PlEvent *>(m->event));
}

void pmac_arm(PmacModel *m, void *event)
{
    m->event = static_cast<PlEvent *>(event);
}

int32_t pmac_open(PmacModel *m)
{
    m->open = true;
    return SIM_OK;
}

// Characters still queued survive the close; only the event is dropped.
int32_t pmac_close(PmacModel *m)
{
    m->open = false;
    m->event = nullptr;
    return SIM_OK;
}

// Null when the world has no such board. The model is borrowed: stop_model deletes it, and the
// pointer must not be used after that.
PmacModel *pmac_model_of(World *world, uint32_t device)
{
    const std::string name = "PMAC" + std::to_string(device);
    WorldDevice *d = w_device(world, name.c_str());
    return d && d->faults && d->model && d->name.rfind("PMAC", 0) == 0 ? static_cast<PmacModel *>(d->model) : nullptr;
}

namespace {

// A value out of range matches no branch and is refused with nothing changed. The firmware numbers
// go straight into the map, without the triggers of pmac_set.
int32_t set_setting(void *model, const std::string &s, double v)
{
    auto *m = static_cast<PmacModel *>(model);
    const bool on = v != 0;
    if (s == "send" && v >= 0 && v <= 255) pmac_push_char(m, int32_t(v));
    else if (s == "reply_char" && v >= 0 && v <= 255) m->reply_chars.push_back(char(int32_t(v) & 0xFF));
    else if (s == "toggle_stuck") m->toggle_stuck = on;
    else if (s == "toggle_zero") m->toggle_zero = on;
    else if (s == "busy_forever") m->busy_forever = on;
    else if (s == "busy_ms" && v >= 0 && v <= 600000) m->busy_ms = int64_t(v);
    else if (s == "home_never_done") m->home_never_done = on;
    else if (s == "home_ok_lacks" && v >= 0 && v <= kMotors) m->home_ok_lacks = int32_t(v);
    else if (s == "kill_switch") m->kill = on;
    else if (s == "clamp_stuck") m->clamp_stuck = on;
    else if (s == "joystick_stuck") m->joystick_stuck = on;
    else if (s == "miss" && v >= -1e6 && v <= 1e6) m->miss = int32_t(v);
    else if (s == "firmware_major" && v >= 0 && v <= 65535) put(m, 'P', P_FW_MAJOR, int32_t(v));
    else if (s == "firmware_minor" && v >= 0 && v <= 65535) put(m, 'P', P_FW_MINOR, int32_t(v));
    else return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

// "var:P950" reads the stored value of P950 and not one that pmac_get would compute. Names for a
// single motor need a driven one for position and count, while the others read the map for any
// motor.
int32_t read_state(void *model, const std::string &s, double *v)
{
    auto *m = static_cast<PmacModel *>(model);
    update(m);
    // Exactly one digit must follow the prefix: "count3" gives motor 3, while "count0", "count9"
    // and "count12" do not match.
    auto motor = [&](const char *prefix, int32_t *n) {
        const size_t len = std::char_traits<char>::length(prefix);
        if (s.compare(0, len, prefix) != 0 || s.size() != len + 1)
            return false;
        *n = s[len] - '0';
        return *n >= 1 && *n <= kMotors;
    };
    int32_t n = 0;
    if (s == "open") *v = m->open;
    else if (s == "toggle") *v = m->toggle;
    else if (s == "busy") *v = ivar(m, 'P', P_BUSY);
    else if (s == "display") *v = double(m->display.size());
    else if (s == "queued") *v = double(m->unsolicited.size());
    else if (motor("position", &n) && driven(m, n)) *v = position(m, n);
    else if (motor("count", &n) && driven(m, n)) *v = count(m, n);
    else if (motor("joystick", &n)) *v = ivar(m, 'P', motor_var(n, P_JOY));
    else if (motor("homed", &n)) *v = ivar(m, 'M', motor_var(n, M_HOME));
    else if (motor("park", &n)) *v = ivar(m, 'M', motor_var(n, M_PARK));
    else if (s.rfind("var:", 0) == 0 && s.size() > 5) *v = var(m, s[4], uint32_t(std::atoi(s.c_str() + 5)));
    else return SIM_BAD_ARGUMENT;
    return SIM_OK;
}

// This kind sets no destroy function, so stopping is what frees the model.
void stop_model(void *model)
{
    delete static_cast<PmacModel *>(model);
}

void *make(World *world, const ScDevice &device, std::string *error)
{
    auto made = std::make_unique<PmacModel>();   // let go when memory runs out part-way
    PmacModel *m = made.get();
    m->world = world;
    m->params = pmac_params_of(device);
    put(m, 'P', P_FW_MAJOR, m->params.firmware[0]);
    put(m, 'P', P_FW_MINOR, m->params.firmware[1]);
    put(m, 'M', M_POWER_ON, m->params.power_on);
    // Bit 1 of the power-on value goes to P87 and bit 0 to P93: a value of 2 starts with P87 at 1
    // and P93 at 0.
    put(m, 'P', P_AUTO_FOCUS, (m->params.power_on >> 1) & 1);
    put(m, 'P', 93, m->params.power_on & 1);
    pack_config(m);
    for (size_t i = 0; i < m->params.axes.size(); ++i) {
        const int32_t n = int32_t(i) + 1;
        // Axis i of the parameters belongs to motor i + 1, so the list may hold at most eight.
        Motor &a = m->motors[i];
        a.stage = st_find(world->stage, m->params.axes[i].stage_axis);
        // Fails before the device joins the world's list, so the half-made model is freed with
        // nothing pointing to it.
        if (a.stage < 0) {
            *error = "PMAC motor axis '" + m->params.axes[i].stage_axis + "' is not on the stage";
            return nullptr;
        }
        const ScAxis conf = st_axis(world->stage, a.stage);
        a.steps = conf.steps;
        a.mult = m->params.axes[i].mult;
        // A board that starts homed counts from the home position; otherwise its present place is
        // count 0.
        a.origin = m->params.homed && conf.has_home ? conf.home : conf.position;
        put(m, 'M', motor_var(n, M_HOME), m->params.homed ? 1 : 0);
        if (m->params.axes[i].park) {
            put(m, 'P', motor_var(n, P_PARK_CONFIG), kParkEnabled);
            put(m, 'M', motor_var(n, M_PARK), kReleased);
        }
        put(m, 'P', motor_var(n, P_JOY), 2);   // the board starts under its joysticks
    }
    put(m, 'P', P_TOGGLE, 1);
    WorldDevice d;
    d.name = pmac_device_name(device);
    d.faults = &m->faults;
    d.log = &m->log;
    d.model = m;
    d.set = set_setting;
    d.state = read_state;
    d.stop = stop_model;
    world->devices.push_back(d);   // the world's room for its devices is made before them
    return made.release();
}

}  // namespace

const ModelKind kPmacKind = [] {
    ModelKind k;
    k.word = "PMAC";
    k.carrier = MODEL_IN_PROCESS;
    k.read_params = pmac_read_params;
    k.check = pmac_check;
    k.make = make;
    k.device_name = pmac_device_name;
    return k;
}();
