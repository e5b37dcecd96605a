// Reading the ramp configuration file: each line checked field by field, rejected lines reported
// with their number and the help text of the failing field.
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "instrument/ramps/rr_config.h"
#include "platform/file_open.h"

// Turns the text of the ramp configuration file into an array of checked records. Each line is
// split into words, which check_line tests in column order, stopping at the first bad field and
// handing back the reason with its help text. Reader prints these refusals and counts them, and
// the main loop goes on to the next line until too many have failed. The array is handed to the
// caller only when the whole read ends with status 0, so a caller never gets part of a file whose
// reading broke off.
const char RR_CFG_HEADING[] = "# Quanstel Ramp Configuration File";
const char RR_CFG_DESCRIPTION[] =
    "#\n"
    "# RT  = RampType: PMI, SWLI, BTW, or BTWX where X is a filter number\n"
    "# FN  = FileName: name of ramp data file or \"+\" if derived from previous\n"
    "# SL  = ScanLen: scan length in microns for SWLI or BTW ramps\n"
    "# CR  = CameraRate: frame rate in Hz\n"
    "# CI  = CameraInterlace: 1 if interlaced fields, otherwise 0\n"
    "# GS  = GrabSkip: (GrabSkip+1 specifies camera frame sampling)\n"
    "# FPF = FringesPerFrame: normal 0.125 or 0.25, subnyquist 0.75 or 1.25\n"
    "# RS  = RampSlope: nm/frm for SWLI or BTW ramps\n"
    "# OM  = ObjMag: nominal objective magnification, required for BTW ramps\n"
    "# SC  = ScanCal: factor near 1.0 to calibrate SWLI or BTW ramps\n"
    "# H   = Optional hide flag: 0 is normal, 1 to hide ramp from user\n"
    "#\n"
    "# RT    FN                     SL    CR   CI GS  FPF    RS       OM   SC      H";
const char RR_CFG_SAMPLE[] = " SWLI d10s81c25.b12345      010.20 025.00 00 00 0.250 081.0000 000.00 1.00000 0";

namespace {

const char *const kFieldNames[] = {"",           "RampType",        "FileName", "ScanLen",
                                   "CameraRate", "CameraInterlace", "GrabSkip", "FringesPerFrame",
                                   "RampSlope",  "ObjMag",          "ScanCal",  "Hide"};

// Why a line was refused: the error text and the help text that follows it.
struct Refusal {
    std::string error;
    std::string help;
};

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format string.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    // Text past 511 characters is cut off by vsnprintf, so a longer help text would lose its end.
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

bool parse_real(const char *word, double *value)
{
    // The whole word must be a number: "12x" fails although 12 is stored, which lets the refusal
    // print what was read. The finite test is needed because strtod also accepts "inf" and "nan".
    char *end = nullptr;
    *value = std::strtod(word, &end);
    return end != word && *end == '\0' && std::isfinite(*value);
}

bool parse_int(const char *word, int32_t *value)
{
    // Base 10 is fixed so that padded values such as "010" read as 10 and not as octal. The value
    // is clamped to 32 bits for the report even when the word is refused.
    char *end = nullptr;
    long v = std::strtol(word, &end, 10);
    bool ok = end != word && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX;
    *value = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return ok;
}

bool is_scanning(int32_t type)
{
    return type == RAMP_SWLI || type == RAMP_BTW;
}

// Checks one ramp line (already split into words); an empty error means accepted.
Refusal check_line(char **words, int n, rr_ramp_spec_t *spec)
{
    // Field numbers count from 1 as the user sees them, words from 0, so field 3 is words[2].
    auto missing = [](int field) { return Refusal{format("Missing %s value (field %d)", kFieldNames[field], field), ""}; };
    auto invalid_real = [](int field, double v, std::string help) {
        return Refusal{format("Invalid %s value %g (field %d)", kFieldNames[field], v, field), std::move(help)};
    };
    auto invalid_int = [](int field, int32_t v, std::string help) {
        return Refusal{format("Invalid %s value %d (field %d)", kFieldNames[field], v, field), std::move(help)};
    };

    // 1: RampType
    const char *rt = words[0];
    if (std::strncmp(rt, "SWLI", 4) == 0) {
        spec->rampType = RAMP_SWLI;
    } else if (std::strncmp(rt, "PMI", 4) == 0) {
        spec->rampType = RAMP_PMI;
    } else if (std::strncmp(rt, "BTW", 3) == 0) {
        spec->rampType = RAMP_BTW;
        // A bare BTW keeps the index 0 of the zeroed record, while BTW3 stores 3.
        if (rt[3] != '\0') {
            if (rt[3] < '1' || rt[3] > '4')
                return {format("Invalid BTW wavelength index (field %d)", 1),
                        format("Wavelength index must be an integer in the range [%d,%d]\n", 1, 4)};
            spec->wavelenIndex = rt[3] - '0';
        }
    } else {
        return {format("Invalid %s value (field %d)", kFieldNames[1], 1),
                format("Allowed %s values are SWLI, PMI, BTW, and BTWX\nwhere X is a wavelength index in the range "
                       "[%d,%d]\n",
                       kFieldNames[1], 1, 4)};
    }
    // Scan length, slope and calibration below depend on this flag: a PMI line must or may hold 0
    // where a scanning line needs a real value.
    const bool scanning = is_scanning(spec->rampType);

    // 2: FileName
    if (n < 2)
        return missing(2);
    // The name array has one place more than this limit for the terminator, and the strcpy below
    // relies on the test.
    if (std::strlen(words[1]) > RR_CFG_NAME_MAX)
        return {format("%s is too long (field %d)", kFieldNames[2], 2),
                format("The %s may be up to %d characters\n", kFieldNames[2], RR_CFG_NAME_MAX)};
    std::strcpy(spec->fileName, words[1]);

    double v = 0.0;
    int32_t iv = 0;
    // 3: ScanLen
    if (n < 3)
        return missing(3);
    bool ok = parse_real(words[2], &v);
    // Both ends are excluded for scanning ramps, so 0 and 1000 um are refused. For PMI anything
    // but 0 is refused.
    if (!ok || (scanning ? !(v > 0.0 && v < 1000.0) : v != 0.0))
        return invalid_real(3, v,
                            format("For PMI ramps, the %s value must be 0\nFor SWLI or BTW ramps, it must be greater "
                                   "than %g and less than %g (um)\n",
                                   kFieldNames[3], 0.0, 1000.0));
    spec->scanLen = static_cast<float>(v);

    // 4: CameraRate
    if (n < 4)
        return missing(4);
    ok = parse_real(words[3], &v);
    if (!ok || !(v > 0.0 && v < 50000.0))
        return invalid_real(4, v,
                            format("The %s value must be greater than 0 and less than %g (Hz)\n", kFieldNames[4], 50000.0));
    spec->cameraRate = static_cast<float>(v);

    // 5: CameraInterlace
    if (n < 5)
        return missing(5);
    ok = parse_int(words[4], &iv);
    if (!ok || (iv != 0 && iv != 1))
        return invalid_int(5, iv, format("The %s value must be 0 or 1\n", kFieldNames[5]));
    spec->cameraInterlace = iv;

    // 6: GrabSkip
    if (n < 6)
        return missing(6);
    ok = parse_int(words[5], &iv);
    if (!ok || iv < 0 || iv >= 100)
        return invalid_int(6, iv,
                           format("The %s value must be greater than or equal to %d and less than %d\n", kFieldNames[6],
                                  0, 100));
    spec->grabSkip = iv;

    // 7: FringesPerFrame
    if (n < 7)
        return missing(7);
    ok = parse_real(words[6], &v);
    // Only the range is tested, so 0.5 passes here. Unlike in a ramp header, 0 cannot stand for a
    // value to be derived.
    if (!ok || !(v > 0.0 && v < 10.0))
        return invalid_real(7, v,
                            format("The %s value must be greater than %g and less than %g\n", kFieldNames[7], 0.0, 10.0));
    spec->fringesPerFrame = static_cast<float>(v);

    // 8: RampSlope
    if (n < 8)
        return missing(8);
    ok = parse_real(words[7], &v);
    // The range includes 0 for the sake of PMI, and the last condition takes it away again for
    // scanning ramps.
    if (!ok || !(v >= 0.0 && v < 4000.0) || (scanning && v == 0.0))
        return invalid_real(8, v,
                            format("For PMI ramps, the %s value may be 0\nFor SWLI or BTW ramps, it must be greater "
                                   "than %g and less than %g (nm/frm)\n",
                                   kFieldNames[8], 0.0, 4000.0));
    spec->rampSlope = static_cast<float>(v);

    // 9: ObjMag
    if (n < 9)
        return missing(9);
    ok = parse_real(words[8], &v);
    // Only BTW needs a magnification. SWLI and PMI lines may leave it at 0.
    if (!ok || !(v >= 0.0 && v < 1000.0) || (spec->rampType == RAMP_BTW && v == 0.0))
        return invalid_real(9, v,
                            format("For PMI or SWLI ramps, the %s value may be 0\nFor BTW ramps, it must be greater "
                                   "than %g and less than %g\n",
                                   kFieldNames[9], 0.0, 1000.0));
    spec->objMag = static_cast<float>(v);

    // 10: ScanCal
    if (n < 10)
        return missing(10);
    ok = parse_real(words[9], &v);
    if (!ok || (scanning ? !(v > 0.5 && v < 1.5) : v != 0.0))
        return invalid_real(10, v,
                            format("For PMI ramps, the %s value must be 0\nFor SWLI or BTW ramps, it must be greater "
                                   "than %g and less than %g\n",
                                   kFieldNames[10], 0.5, 1.5));
    spec->scanCal = static_cast<float>(v);

    // 11: Hide, optional
    spec->hide = 0;
    // An eleventh word that starts with '#' opens a remark, so the ramp stays visible. Without it,
    // the word must be 0 or 1.
    if (n >= 11 && words[10][0] != '#') {
        ok = parse_int(words[10], &iv);
        if (!ok || (iv != 0 && iv != 1))
            return invalid_int(11, iv, format("The %s value must be blank, 0 or 1\n", kFieldNames[11]));
        spec->hide = iv;
    }
    return {};
}

// Its error count does two jobs: it prints the file's name once, ahead of the first report, and it
// lets the main loop stop after too many refusals.
struct Reader {
    const char *path;
    int errors = 0;

    // One report: the heading at the first error, the text, the line reference, the help.
    void report(const std::string &text, int line_number, const std::string *line, const std::string &help)
    {
        if (errors++ == 0)
            u_print_hook("Error reading ramp config file \"%s\"\n", path);
        // Line number 0 stands for trouble that belongs to no line, such as lack of memory. A null
        // line gives the number without an echo, as for a line that was too long to be read whole.
        if (line_number <= 0) {
            u_print_hook("%s\n", text.c_str());
        } else if (line == nullptr) {
            u_print_hook("%s in line %d\n", text.c_str(), line_number);
        } else {
            // The last line of a file may have no line end. One is added to the copy so that the
            // help text starts on a line of its own.
            std::string echo = *line;
            if (echo.empty() || echo.back() != '\n')
                echo += '\n';
            u_print_hook("%s in line %d:\n  %s", text.c_str(), line_number, echo.c_str());
        }
        if (!help.empty())
            u_print_hook("%s", help.c_str());
    }
};

}  // namespace

int32_t rr_read_ramp_config(const char *path, rr_ramp_spec_t **specs, int32_t *count)
{
    // A non-null *specs is refused because storing the new array there would lose the caller's old
    // one.
    if (specs == nullptr || *specs != nullptr || count == nullptr)
        return ERR_INVALID_PARAM;
    *count = 0;
    // Only a regular file of a bounded size: a FIFO or a device could keep the power-on waiting or
    // reading for ever.
    FILE *f = path != nullptr ? pl_fopen_regular(path, U_TEXT_FILE_MAX) : nullptr;
    if (f == nullptr) {
        // errno is saved before the print hook is called, since printing may change it. A null
        // path is reported like a file that does not exist.
        const int err = path != nullptr ? errno : ENOENT;
        u_print_hook("Cannot open ramp config file \"%s\"\n", path != nullptr ? path : "");
        u_say_open_refusal(path, err, U_TEXT_FILE_MAX);
        return u_open_status(err, ERR_CANT_OPEN_FILE);
    }

    Reader reader{path};
    rr_ramp_spec_t *array = nullptr;
    int32_t accepted = 0;
    int32_t capacity = 0;
    // Counts the lines that are neither blank nor remarks, accepted or not, for the closing
    // "Accepted %d of %d" message.
    int32_t spec_lines = 0;
    int line_number = 0;
    int32_t status = 0;
    // A longer line is refused at its first character past the longest, never read to its end (a
    // huge file without a line end would keep the power-on reading it for minutes).
    u_line_reader_t lines;
    // Memory that runs out in a line's text or its report goes on to the caller (ERR_NO_MEM there),
    // the file and the specs so far not left behind.
    try {
        u_line_begin(&lines, f, size_t(RR_CFG_LINE_MAX));
        while (status == 0) {
            const u_line_next_t got = u_line_next(&lines);
            line_number = lines.number;
            // This ends the read rather than counting as one more rejected line, and the specs
            // accepted before it are dropped further down.
            if (got == U_NEXT_TOO_LONG) {
                // The longest line taken is named: the limit counts the line end.
                reader.report(format("Line longer than %d characters", RR_CFG_LINE_MAX - 1), line_number, nullptr,
                              "");
                status = ERR_CORRUPT_RAMP_CFG_FILE;
                break;
            }
            if (got == U_NEXT_STOPPED) {
                reader.report("Reading aborted", 0, nullptr, "");
                status = ERR_WEXHAVEN_ABORTED;
                break;
            }
            if (got != U_NEXT_LINE)
                break;
            const std::string line = lines.ended ? lines.text + "\n" : lines.text;   // as it stands in the file
            // strtok_r writes terminators into the text it splits, so it works on a copy and the
            // untouched line stays available for the report.
            std::string text = line;
            // The words point into text and live only for this turn of the loop, so check_line
            // copies what it keeps. Twelve places cover the 11 fields and one extra word; anything
            // after that is ignored.
            char *words[12];
            int n = 0;
            char *save = nullptr;
            for (char *w = strtok_r(text.data(), " \t\r\n", &save); w != nullptr && n < 12;
                 w = strtok_r(nullptr, " \t\r\n", &save))
                words[n++] = w;
            if (n == 0 || words[0][0] == '#')
                continue;
            ++spec_lines;

            // Zeroed for each line, because check_line sets wavelenIndex only for a numbered BTW
            // type and nothing may carry over from the line before.
            rr_ramp_spec_t spec{};
            Refusal refusal = check_line(words, n, &spec);
            if (!refusal.error.empty()) {
                reader.report(refusal.error, line_number, &line, refusal.help);
                // Twenty refusals are tolerated and the 21st sets the status. The continue then
                // returns to the loop condition, which ends the read.
                if (reader.errors > RR_CFG_MAX_ERRORS) {
                    u_print_hook("Too many errors reading ramp config file \"%s\"\n", path);
                    status = ERR_CORRUPT_RAMP_CFG_FILE;
                }
                continue;
            }
            // Room grows by five records at a time: the first accepted line makes 5 places, the
            // sixth makes 10.
            if (accepted == capacity) {
                int32_t grown_capacity = capacity + 5;
                void *grown = u_realloc_hook(array, static_cast<size_t>(grown_capacity) * sizeof(rr_ramp_spec_t));
                // The result is tested before array is replaced, so on failure array still points
                // to the earlier block, which is released after the loop.
                if (grown == nullptr) {
                    reader.report("Out of memory", 0, nullptr, "");
                    status = ERR_NO_MEM;
                    break;
                }
                array = static_cast<rr_ramp_spec_t *>(grown);
                std::memset(static_cast<void *>(array + capacity), 0, 5 * sizeof(rr_ramp_spec_t));
                capacity = grown_capacity;
            }
            array[accepted++] = spec;
        }
    } catch (const std::bad_alloc &) {
        // The caller's pointer and count have not been set yet, so they stay null and 0 when the
        // exception passes on.
        std::fclose(f);
        u_free_hook(array);
        throw;
    }
    std::fclose(f);

    // Handled ahead of the summary, because a stop by the user says nothing about the file: no
    // complaint about missing specs and no format help.
    if (status == ERR_WEXHAVEN_ABORTED) {
        u_free_hook(array);
        return status;
    }
    if (accepted == 0) {
        u_print_hook("No acceptable ramp specs in ramp config file \"%s\"\n", path);
        u_print_hook("Format description and sample:\n%s\n%s\n", RR_CFG_DESCRIPTION, RR_CFG_SAMPLE);
        // An earlier cause is kept: a first line that is too long has already set the status, and
        // running out of memory before the first record stays ERR_NO_MEM.
        if (status == 0)
            status = ERR_CORRUPT_RAMP_CFG_FILE;
    } else if (status == 0 && reader.errors > 0) {
        u_print_hook("Accepted %d of %d ramp specs in ramp config file \"%s\"\n", accepted, spec_lines, path);
    }
    // Specs already accepted are given up as well: 30 good lines followed by a break in the read
    // return nothing but the status.
    if (status != 0) {
        u_free_hook(array);
        return status;
    }
    *specs = array;
    *count = accepted;
    return 0;
}
