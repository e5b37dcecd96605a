// Reading the motion wrapper library's configuration file for the world's controller.
#include "sim/models/bhw_config.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "core/text_line.h"
#include "platform/file_open.h"

namespace {

// Turns a text file of axis lines into the six-entry axis table the controller opens with. Each
// line loses its # comment and is split into words; axis_line checks those words, with number
// reading the numeric ones, and fills the entry the line names. The first bad line ends the
// reading, and entries filled before it stay filled, so the table means something only after a
// return of 0.
constexpr size_t kLongestLine = 1024;   // characters of a line, its line feed counted

bool number(const std::string &word, double *out)
{
    if (word.empty())
        return false;
    size_t used = 0;
    try {
        *out = std::stod(word, &used);
    } catch (...) {
        return false;
    }
    // stod alone would read 12 from "12mm", so the whole word must be used up; "inf" and "nan"
    // parse but are refused here.
    return used == word.size() && std::isfinite(*out);
}

bool axis_line(const std::vector<std::string> &w, BhwAxisConf axes[BHW_AXES])
{
    // The word axis and its ten fields make 11 words; a twelfth can only be closed_loop.
    if (w.size() != 11 && !(w.size() == 12 && w[11] == "closed_loop"))
        return false;
    double v[10] = {};
    if (w[2].size() != 1)
        return false;
    for (int i = 0; i < 10; ++i) {
        // Field i is word i + 1; field 1 is the label, a single character checked above.
        if (i == 1)
            continue;
        if (!number(w[size_t(i) + 1], &v[i]))
            return false;
    }
    // Index, node and home type must be whole and in range before they are cast, the index also
    // because it picks the array entry.
    if (v[0] < 0 || v[0] >= BHW_AXES || v[0] != std::floor(v[0]) || v[2] < 0 || v[2] > 65535 ||
        v[2] != std::floor(v[2]) || v[4] < 0 || v[4] > 65535 || v[4] != std::floor(v[4]))
        return false;
    BhwAxisConf &a = axes[int(v[0])];
    // A second line for the same index fails the file; it does not replace the first.
    if (a.configured)
        return false;
    a.configured = true;
    a.label = w[2][0];
    a.node = int32_t(v[2]);
    a.pitch = v[3];
    a.home_type = int32_t(v[4]);
    a.zero = v[5];
    a.min = v[6];
    a.max = v[7];
    a.accel = v[8];
    a.velocity = v[9];
    a.closed_loop = w.size() == 12;
    return true;
}

}  // namespace

int32_t bhw_read_config(const std::string &path, BhwAxisConf axes[BHW_AXES], int32_t *line)
{
    for (int32_t i = 0; i < BHW_AXES; ++i)
        axes[i] = BhwAxisConf{};
    // Only a regular file of a bounded size, read line by line within the longest line: a FIFO or
    // a device in its place could keep the world waiting or reading for ever.
    FILE *in = path.empty() ? nullptr : pl_fopen_regular(path.c_str(), U_TEXT_FILE_MAX);
    if (in == nullptr)
        return BHW_ERR_NO_CONFIG;
    u_line_reader_t lines;
    u_line_begin(&lines, in, kLongestLine);
    int32_t number_of_line = 0;
    for (;;) {
        const u_line_next_t got = u_line_next(&lines);
        if (got == U_NEXT_END)
            break;
        number_of_line = lines.number;
        if (got != U_NEXT_LINE) {
            std::fclose(in);
            if (line)
                *line = number_of_line;
            return got == U_NEXT_TOO_LONG ? BHW_ERR_BAD_CONFIG : BHW_ERR_NO_CONFIG;
        }
        std::string text = lines.text;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const size_t hash = text.find('#');
        if (hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        if (w[0] != "axis" || !axis_line(w, axes)) {
            std::fclose(in);
            if (line)
                *line = number_of_line;
            return BHW_ERR_BAD_CONFIG;
        }
    }
    std::fclose(in);
    // A file with no axis lines also ends here, with every entry unconfigured.
    return 0;
}
