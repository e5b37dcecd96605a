// The HVT encoded zoom's magnification calibration file: parsing it, and loading it only when it
// changed since it was last loaded.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/text_line.h"
#include "hw/can/enc_zoom_can.h"
#include "platform/file_open.h"
#include "platform/files.h"

namespace {

constexpr double kFloatMax = 3.40282e+38;
constexpr double kMagMin = 0.5, kMagMax = 6.0;
constexpr char kDefaultFile[] = "HVT\\ZoomCal.txt";

std::string format(const char *fmt, double a = 0, double b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// The next line of the file into *line, without its line end and cut at its first carriage return.
u_line_next_t read_line(u_line_reader_t *lines, std::string *line)
{
    const u_line_next_t got = u_line_next(lines);
    *line = lines->text;
    const size_t cr = line->find('\r');
    if (cr != std::string::npos)
        line->resize(cr);
    return got;
}

bool parse_pair(const std::string &line, double *position, double *mag)
{
    for (const char *fmt : {"%lf %lf", "%lf,%lf", "%lf, %lf"}) {
        if (std::sscanf(line.c_str(), fmt, position, mag) == 2)
            return true;
    }
    return false;
}

// The message of a fault in one line, or empty when the line is good.
std::string check_line(const std::string &line, const std::vector<mt_pair_t> &pairs, double *position, double *mag)
{
    if (line.size() > size_t(HVT_ENC_ZOOM_LINE_MAX))
        return format(" Line is longer than %.0f characters. \n", HVT_ENC_ZOOM_LINE_MAX);
    if (!parse_pair(line, position, mag))
        return " Expected two numbers (position and magnification) separated by a comma and/or space. \n";
    if (!(std::fabs(*position) <= kFloatMax) || !(std::fabs(*mag) <= kFloatMax))
        return " Magnitude of number is unreasonable. \n";
    if (pairs.size() >= size_t(HVT_ENC_ZOOM_MAX_PAIRS))
        return "";   // the caller reports too many pairs, without the line
    if (*position < 0 || *position > kFloatMax)
        return format(" Position value is out of range [%g,%g] \n", 0.0, kFloatMax);
    if (*mag < kMagMin || *mag > kMagMax)
        return format(" Magnification value is out of range [%g,%g] \n", kMagMin, kMagMax);
    if (!pairs.empty() && !(float(*position) > pairs.back().x))
        return " Position values are not in strictly increasing order. \n";
    if (!pairs.empty() && !(float(*mag) > pairs.back().y))
        return " Magnification values are not in strictly increasing order. \n";
    return "";
}

}  // namespace

int32_t hvt_enc_zoom_read_cal_file(const char *path, mt_vector_t *out, std::string *error_text)
{
    // Only a regular file of a bounded size: a FIFO or a device could keep the power-on waiting or
    // reading for ever.
    FILE *f = pl_fopen_regular(path, U_TEXT_FILE_MAX);
    if (f == nullptr) {
        const int err = errno;
        if (error_text != nullptr) {
            *error_text = " Cannot open HVT encoded zoom magnification calibration file \"" + std::string(path) + "\" \n";
            if (err == EINVAL || err == EFBIG)
                *error_text += " " + u_open_refusal(err, U_TEXT_FILE_MAX) + "\n";
        }
        return u_open_status(err, ERR_HVT_ENC_ZOOM_CANT_OPEN_CAL_FILE);
    }
    std::vector<mt_pair_t> pairs;
    std::string line, message;
    int32_t line_number = 1;
    bool line_fault = false;
    // A longer line is refused at its first character past the longest, never read to its end.
    u_line_reader_t lines;
    u_line_begin(&lines, f, size_t(HVT_ENC_ZOOM_LINE_MAX) + 1);   // the line and its line feed
    u_line_next_t got = read_line(&lines, &line);
    if (got == U_NEXT_LINE) {
        while ((got = read_line(&lines, &line)) == U_NEXT_LINE) {
            ++line_number;
            // A blank line (one left at the end by an editor) holds no pair, as in the PIFOC
            // information file; it still counts for the line numbers.
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            double position = 0, mag = 0;
            message = check_line(line, pairs, &position, &mag);
            if (message.empty() && pairs.size() >= size_t(HVT_ENC_ZOOM_MAX_PAIRS)) {
                message = format(" Too many position and magnification value pairs (maximum is %.0f). \n",
                                 HVT_ENC_ZOOM_MAX_PAIRS);
                break;
            }
            if (!message.empty()) {
                line_fault = true;
                break;
            }
            pairs.push_back(mt_pair_t{float(position), float(mag)});
        }
    }
    std::fclose(f);
    if (got == U_NEXT_STOPPED)
        return ERR_WEXHAVEN_ABORTED;
    if (got == U_NEXT_TOO_LONG) {
        line_number = lines.number;
        line_fault = true;
        message = format(" Line is longer than %.0f characters. \n", HVT_ENC_ZOOM_LINE_MAX);
    }
    if (message.empty() && pairs.size() < size_t(HVT_ENC_ZOOM_MIN_PAIRS))
        message = format(" Too few position and magnification value pairs (minimum is %.0f) \n", HVT_ENC_ZOOM_MIN_PAIRS);
    if (!message.empty()) {
        if (error_text != nullptr) {
            *error_text = " Error reading HVT encoded zoom magnification calibration file \"" + std::string(path) +
                          "\" \n" + message;
            if (line_fault) {
                char head[64];
                std::snprintf(head, sizeof head, " Error in line %d: \n  ", line_number);
                *error_text += head + line + " \n";
            }
        }
        return ERR_HVT_ENC_ZOOM_INVALID_CAL_FILE;
    }
    if (mt_resize_pairs(out, uint32_t(pairs.size()), 0) != 0)
        return ERR_NO_MEM;
    std::memcpy(out->data, pairs.data(), pairs.size() * sizeof(mt_pair_t));
    out->count = uint32_t(pairs.size());
    return NO_ERROR;
}

int32_t hvt_enc_zoom_load_cal(hvtEncZoomInfo *z, std::string *error_text)
{
    if (error_text != nullptr)
        error_text->clear();
    if (z->calTable.count > 0 && z->loadedPath != nullptr) {
        PlFileInfo info;
        if (!pl_file_info(z->loadedPath, info)) {
            std::free(z->loadedPath);
            z->loadedPath = nullptr;
        } else if (info.mtime_ns == z->loadedStatus.mtime_ns && info.ctime_ns == z->loadedStatus.ctime_ns) {
            return NO_ERROR;
        }
    }
    const char *name = z->calFile != nullptr ? z->calFile : kDefaultFile;
    std::string path;
    if (z->loadedPath != nullptr) {
        path = z->loadedPath;
    } else {
        char *found = nullptr;
        if (u_find_file(name, &found) != NO_ERROR || found == nullptr) {
            if (error_text != nullptr)
                *error_text = " Cannot access HVT encoded zoom magnification calibration file \"" + std::string(name) + "\" \n";
            mt_free_pairs(&z->calTable);
            return ERR_HVT_ENC_ZOOM_CANT_OPEN_CAL_FILE;
        }
        path = found;
    }
    mt_vector_t fresh;
    mt_init_pairs(&fresh);
    int32_t status = hvt_enc_zoom_read_cal_file(path.c_str(), &fresh, error_text);
    if (status != NO_ERROR) {
        // Dropped, so that the next call reads the file again.
        mt_free_pairs(&fresh);
        mt_free_pairs(&z->calTable);
        std::free(z->loadedPath);
        z->loadedPath = nullptr;
        return status;
    }
    mt_free_pairs(&z->calTable);
    z->calTable = fresh;
    u_print_hook("HVT encoded zoom calibration data loaded from file %s\n", path.c_str());
    char *copy = strdup(path.c_str());
    std::free(z->loadedPath);
    z->loadedPath = copy;
    if (copy == nullptr)
        return ERR_NO_MEM;
    PlFileInfo info;
    if (pl_file_info(copy, info))
        z->loadedStatus = hvtEncZoomFileStatus{info.size, info.mtime_ns, info.ctime_ns};
    return NO_ERROR;
}
