// Reading a motion configuration file: the calibration it completes, the header up to the first
// AXIS line, the body's sections, and what happens at its end (the calibration's PID sets and
// compensations, the checks of every axis, pitches per millimetre, axis groups), with the line of
// the first fault.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/sb_calfile.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_string.h"
#include "core/text_line.h"
#include "motion/mc_config_reader.h"
#include "motion/mc_config_tokens.h"
#include "platform/file_open.h"

namespace {

constexpr const char *kCalibrationLetters = "ABPRTXYZ";   // order of the record's PID sets and texts
constexpr int32_t kCalibrationX = 5;

// The system record's entry (PID sets, compensation text) of an axis letter, -1 none.
int32_t calibration_entry(char letter)
{
    if (letter == 'r')
        return kCalibrationX;   // 'r' stands in for X
    const char *at = letter ? std::strchr(kCalibrationLetters, letter) : nullptr;
    return at ? int32_t(at - kCalibrationLetters) : -1;
}

// Records the open section as seen and fills in what the calibration holds for its letter.
int32_t close_axis(McCfgReader *r)
{
    const int32_t a = r->axis;
    r->seen[a] = true;
    const int32_t entry = calibration_entry(r->cfg->axis[a].name);
    if (entry < 0 || r->si == nullptr)
        return 0;
    const pidValsInfo *pid = r->si->pidVals[entry];
    if (!r->pid_given[a] && pid) {
        r->cfg->pid[a][0] = pid->fast;
        r->cfg->pid[a][1] = pid->slow;
    }
    const char *comp = r->si->axisComp[entry];
    if (r->cfg->axis_comp[a] == nullptr && comp) {
        r->cfg->axis_comp[a] = strdup(comp);
        if (r->cfg->axis_comp[a] == nullptr)
            return ERR_NO_MEM;
    }
    return 0;
}

bool is_rotary_letter(char c)
{
    return c == 'P' || c == 'R';
}

// The checks of every seen axis, in axis order.
int32_t validate(const McCfgReader &r)
{
    const mc_config_t &c = *r.cfg;
    for (int32_t i = 0; i < MC_CFG_AXES; ++i) {
        if (!r.seen[i])
            continue;
        const mc_axis_cfg_t &a = c.axis[i];
        const uint8_t enc = c.servo[i].enc_axis_num;
        bool bad = (a.got_axis && a.got_encoder && is_rotary_letter(a.name)) ||
                   (a.home_type == 3 && is_rotary_letter(a.name)) ||
                   ((a.home_type == 1 || a.home_type == 2) && !a.got_limits) ||
                   (a.home_type == 3 && !a.got_limits && c.servo[i].got_driver) ||
                   (a.home_type == 4 && a.got_limits) ||
                   (enc != 255 && (enc >= MC_CFG_AXES || !r.seen[enc] || c.axis[enc].home_type == 0 ||
                                   c.axis[enc].home_type == 5));
        if (bad)
            return ERR_CORRUPT_DATA_FILE;
    }
    return 0;
}

// Axes that share an AXIS_GROUP value share a group numbered by the first of them (index + 1).
void number_groups(mc_config_t *c)
{
    uint16_t group[MC_CFG_AXES] = {};
    for (int32_t i = 0; i < MC_CFG_AXES; ++i) {
        if (group[i] != 0)
            continue;
        for (int32_t j = i; j < MC_CFG_AXES; ++j) {
            if (group[j] == 0 && c->servo[j].axis_group == c->servo[i].axis_group)
                group[j] = uint16_t(i + 1);
        }
    }
    for (int32_t i = 0; i < MC_CFG_AXES; ++i)
        c->servo[i].axis_group = group[i];
}

int32_t finish(McCfgReader *r)
{
    if (int32_t st = close_axis(r))
        return st;
    if (int32_t st = validate(*r))
        return st;
    for (int32_t i = 0; i < MC_CFG_AXES; ++i) {
        if (r->seen[i] && r->pitch_unit[i] == MC_PITCH_PER_MM)
            r->cfg->pitch[i] = r->cfg->pitch[i] * 25.4f;
    }
    number_groups(r->cfg);
    return 0;
}

// A line split into its keyword's token, the words after it and the text after the keyword.
struct Line {
    int32_t token = MC_CFG_END;
    std::vector<std::string> values;
    std::string rest;
};

Line split(const std::string &text)
{
    Line line;
    size_t start = text.find_first_not_of(" \t\r\f\v");
    if (start == std::string::npos)
        return line;   // a blank line
    size_t end = text.find_first_of(" \t\r\f\v", start);
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    line.token = mc_config_lookup_keyword(word.data());
    line.rest = end == std::string::npos ? std::string() : text.substr(end);
    line.values = u_str_words(line.rest);
    return line;
}

}  // namespace

int32_t mc_read_config_file(const char *path, mc_config_t *cfg)
{
    int32_t count = 0, index = 0;
    if (si_get_num_systems(&count, &index) != 0 || index < 0 || index >= SI_N_SYSTEMS)
        index = 0;
    sysInfo *si = &si_records[index];
    if (si->calFile == nullptr) {
        if (int32_t st = sb_readCal(index, nullptr)) {
            u_print_hook("-***- %s in Line %d of configuration file -***-\n", err_name(st), 0);
            return st;
        }
    }
    // Only a regular file of a bounded size: a FIFO or a device could keep the reset waiting or
    // reading for ever.
    FILE *f = path ? pl_fopen_regular(path, U_TEXT_FILE_MAX) : nullptr;
    if (f == nullptr) {
        const int err = path ? errno : ENOENT;
        u_print_hook("-***- ERROR: Can't open file %s -***-\n", path ? path : "");
        u_say_open_refusal(path, err, U_TEXT_FILE_MAX);
        return u_open_status(err, ERR_CANT_OPEN_FILE);
    }
    McCfgReader r;
    r.cfg = cfg;
    r.si = si;
    for (int32_t i = 0; i < 3; ++i)
        cfg->hjoystick[i] = cfg->vjoystick[i] = cfg->rjoystick[i] = -1;
    cfg->ljoystick[0] = -1;
    cfg->ljoystick[1] = 2;

    int32_t line_number = 0;
    u_line_reader_t lines;
    u_line_begin(&lines, f, MC_CFG_LINE_MAX);
    const std::string &text = lines.text;
    int32_t status = 0;
    // The next line into text: true, or false with status set at the end of the file (end_status),
    // an over-long line or the user's stop.
    auto next_line = [&](int32_t end_status) {
        const u_line_next_t got = u_line_next(&lines);
        line_number = lines.number;
        switch (got) {
        case U_NEXT_LINE:
            return true;
        case U_NEXT_TOO_LONG:
            u_print_hook("-***- Line %d of %s is longer than %d characters -***-\n", line_number, path,
                         int(MC_CFG_LINE_MAX - 1));
            status = ERR_CORRUPT_DATA_FILE;
            return false;
        case U_NEXT_STOPPED:
            status = ERR_WEXHAVEN_ABORTED;
            return false;
        default:
            ++line_number;   // the read that finds the end of the file counts too
            status = end_status;
            return false;
        }
    };
    for (;;) {   // the header: everything up to the first AXIS line is skipped
        if (!next_line(ERR_PREMATURE_EOF))
            break;
        Line line = split(text);
        if (line.token == MCK_AXIS) {
            status = mc_cfg_axis_number(line.values, &r.axis);
            if (status == 0)
                cfg->axis_line[r.axis] = line_number;
            break;
        }
    }
    while (status == 0) {   // the body, up to a blank line or the end of the file
        if (!next_line(0)) {
            if (status == 0)
                status = finish(&r);
            break;
        }
        Line line = split(text);
        if (line.token == MC_CFG_END) {
            status = finish(&r);
            break;
        }
        if (line.token == MC_CFG_COMMENT)
            continue;
        if (line.token == MC_CFG_UNKNOWN) {
            status = ERR_CORRUPT_DATA_FILE;
        } else if (line.token == MCK_AXIS) {
            int32_t next = 0;
            status = close_axis(&r);
            if (status == 0)
                status = mc_cfg_axis_number(line.values, &next);
            if (status == 0 && r.seen[next])
                status = ERR_CORRUPT_DATA_FILE;
            r.axis = next;
            if (status == 0)
                cfg->axis_line[next] = line_number;
        } else {
            status = mc_cfg_apply(&r, line.token, line.values, line.rest);
        }
    }
    std::fclose(f);
    if (status != 0)
        u_print_hook("-***- %s in Line %d of configuration file -***-\n", err_name(status), line_number);
    return status;
}
