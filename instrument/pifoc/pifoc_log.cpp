// The PIFOC diagnostic log: its file and header, the parts of a measurement line, and the line in
// progress that a leakage measurement starts and the gain measurement completes.
#include <cstdio>
#include <ctime>
#include <string>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/log_file.h"
#include "core/util_time.h"
#include "instrument/pifoc/pifoc_line.h"
#include "instrument/pifoc/xr_pifoc.h"

// Builds a log line from three text parts and appends it to the file that belongs to the PIFOC's
// id. The parts are made separately because a leakage measurement knows only the first and last;
// they wait in one shared pending line until the gain measurement supplies the middle.
// pifocStartTime must be set before a first part is built, since its seconds are counted from
// there.
int32_t pifocLogLimit = 1000000;
double pifocStartTime = 0;
double pifocInitTime = 0;

namespace {

const char kHeader[] =
    "#--------------------------------------------------------------------------\n"
    "# Since  Leakage Meas Scan  First    Mid    Last    Gain    Date     Time  \n"
    "# Start  Current      Len  Current Current Current                         \n"
    "# (secs)   (uA)       (um)   (uA)    (uA)    (uA)                          \n"
    "#------- ------- ---- ---- ------- ------- ------- ------ -------- --------\n";

// One line for the whole process, without a lock. A new leakage measurement replaces the parts of
// one not yet completed.
PifocLine pending;

}  // namespace

PifocLine &pifoc_line_in_progress()
{
    return pending;
}

std::string pifoc_part1(double now, int32_t leakage_counts, bool measured)
{
    char p1[64];
    double since = now - pifocStartTime;
    // Seconds are cut, not rounded, and counts are scaled to uA: 125.9 s and -10000000 counts
    // print as 125 and -4.4793. The widths follow the columns of kHeader, so change both together.
    std::snprintf(p1, sizeof p1, "%8d %7.4f   %1d ", int32_t(since), PIFOC_UA_PER_COUNT * leakage_counts, measured ? 1 : 0);
    return p1;
}

std::string pifoc_part2(double scan_len, double first, double mid, double last, double gain)
{
    char p2[96];
    std::snprintf(p2, sizeof p2, "%4.0f %7.4f %7.4f %7.4f %6.4f", scan_len, first, mid, last, gain);
    return p2;
}

std::string pifoc_part3(double now)
{
    time_t t = time_t(now);
    struct tm local{};
    localtime_r(&t, &local);
    // The text takes 17 characters and its terminator. A longer format needs a larger buffer, as
    // strftime leaves the contents undefined when they do not fit.
    char p3[20];
    std::strftime(p3, sizeof p3, "%m/%d/%y %H:%M:%S", &local);
    return p3;
}

std::string pifoc_line(const std::string &p1, const std::string &p2, const std::string &p3)
{
    return p1 + " " + p2 + " " + p3 + "\n";
}

int32_t xr_log_pifoc_diagnostic(sysInfo *si, const char *text)
{
    if (si == nullptr || si->instrBdType == IB_CAN || si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    // A disabled log counts as success, so callers need no test of their own; only the request for
    // the header says that it is off.
    if (pifocLogLimit == 0) {
        if (text == nullptr)
            u_print_hook("Pifoc diagnostic log disabled\n");
        return 0;
    }
    std::string path = xr_pifoc_log_path(si->pifocInfo->id);
    int32_t status = u_log_to_file(path.c_str(), text ? text : kHeader, pifocLogLimit, pifocLogLimit / 2);
    if (status != 0) {
        u_print_hook("xr_log_pifoc_diagnostic: u_log_to_file failed: %s\n", err_name(status));
        return status;
    }
    if (text == nullptr) {
        u_print_hook("Pifoc diagnostic log file is %s\n", path.c_str());
        // A negative limit passes the zero test above and is reported as unlimited.
        if (pifocLogLimit > 0)
            u_print_hook("(size limited to %d bytes)\n", pifocLogLimit);
        else
            u_print_hook("(size unlimited)\n");
    }
    return 0;
}
