// The Pernix configuration file: a Version statement first, then Channel, DiagOpts and
// AvgChannels statements, each checked, with the failing line named in the error text.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/err.h"
#include "core/text_line.h"
#include "core/token_parse.h"
#include "motion/posinstr/pernix.h"
#include "platform/file_open.h"

namespace {

constexpr int32_t kMessageSize = 256;
// Both carriage return and line feed are delimiters, so a CRLF file leaves no stray character on
// the last token of a line.
const char kDelims[] = " \t\r\n";

// The format must take exactly one int, and a result longer than 127 characters is cut.
std::string format(const char *fmt, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

// One statement after its keyword; false with *detail when it is wrong.
bool read_channel(pernixConfig *config, std::string *detail)
{
    // Passing nullptr as the text carries on with the line that pernix_read_config_file began to
    // split with strtok. The calls below must therefore stay in the order of the fields in the
    // file: seven whole numbers, the scale, the label.
    char message[kMessageSize];
    // The whole-number values in file order, with their names and ranges.
    struct Quantity {
        const char *name;
        int32_t lo, hi;
    };
    // The row order fixes the meaning of v[0] to v[6] below, so a row added or moved here shifts
    // every later index.
    const Quantity quantities[] = {{"channel ID", 1, 3},         {"disabled", 0, 1},   {"output type", 0, 1},
                                   {"polarity", 0, 1},           {"resolution", 0, 3}, {"filter cutoff frequency", 0, 7},
                                   {"nominal data rate", 0, 3}};
    constexpr int kCount = int(sizeof quantities / sizeof quantities[0]);
    int32_t v[kCount];
    for (int i = 0; i < kCount; ++i) {
        const Quantity &q = quantities[i];
        if (!parse_int_token(nullptr, kDelims, q.name, q.lo, q.hi, message, &v[i])) {
            *detail = message;
            return false;
        }
    }
    double scale = 0;
    if (!parse_double_token(nullptr, kDelims, "scale factor", -99.0, 99.0, message, &scale)) {
        *detail = message;
        return false;
    }
    char label[PERNIX_LABEL_MAX + 1];
    if (!parse_string_token(nullptr, kDelims, "label", PERNIX_LABEL_MAX, message, label)) {
        *detail = message;
        return false;
    }
    // The range check on the channel ID has limited v[0] to 1 to 3, so the index is 0 to 2. The
    // record is touched only now that every field has parsed, so a wrong statement leaves the
    // channel as it was.
    pernixChannel &c = config->channel[v[0] - 1];
    // An AvgChannels line may come before the Channel line, so its mark is saved across the reset
    // of the record.
    const uint32_t average = c.average;
    c = pernixChannel{};
    c.id = uint32_t(v[0]);
    c.disabled = uint32_t(v[1]);
    c.average = average;
    c.output_type = uint32_t(v[2]);
    c.polarity = uint32_t(v[3]);
    c.resolution = uint32_t(v[4]);
    c.filter = uint32_t(v[5]);
    c.data_rate = uint32_t(v[6]);
    c.scale = scale;
    std::memcpy(c.label, label, sizeof label);
    // Primary goes by file order, not by number: Channel 3 followed by Channel 1, both enabled,
    // gives 3.
    if (!c.disabled && config->primary == 0)
        config->primary = c.id;
    return true;
}

void read_diag_opts(pernixConfig *config)
{
    int32_t n = 0;
    // With no message buffer given, the first token that does not parse as 0 to 256 simply ends
    // the list and no error is reported.
    while (parse_int_token(nullptr, kDelims, "diagnostic option", 0, 256, nullptr, &n)) {
        // Option 0 sets nothing. Numbers past 32 wrap round, so option 33 sets bit 0 just as
        // option 1 does, and the shift never exceeds 31.
        if (n >= 1)
            config->diag_opts |= 1u << ((n - 1) % 32);
    }
}

bool read_avg_channels(pernixConfig *config, std::string *detail)
{
    // Set before any channel is read, so the statement counts even with an empty list.
    config->average = 1;
    int32_t c = 0;
    // The wide range lets a number such as 4 through to the test below, which can then name it in
    // the error. A token the parser refuses ends the list without one.
    while (parse_int_token(nullptr, kDelims, "channel", 0, 256, nullptr, &c)) {
        if (c < 1 || c > PERNIX_CHANNELS) {
            *detail = format("Invalid channel number %d.\r\n", c);
            return false;
        }
        config->channel[c - 1].average = 1;
    }
    return true;
}

}  // namespace

// Builds the word from separate bit fields: disabled 0x200, polarity 0x100, output type 0x80,
// resolution in bits 5 and 6, filter in bits 2 to 4, data rate in bits 0 and 1. For example
// polarity 1, resolution 2, filter 3 and data rate 1 give 0x100 + 0x40 + 0x0C + 0x01 = 0x14D. A
// value outside its range leaves its field clear.
uint16_t pernix_control_word(const pernixChannel &c)
{
    uint16_t word = 0;
    if (c.disabled)
        word |= 0x200;
    if (c.polarity == 1)
        word |= 0x100;
    if (c.output_type == 1)
        word |= 0x80;
    if (c.resolution >= 1 && c.resolution <= 3)
        word |= uint16_t(c.resolution * 0x20);
    // Codes 0 and 4 both leave the filter field clear, while 5 gives 0x14.
    if (c.filter >= 1 && c.filter <= 7 && c.filter != 4)
        word |= uint16_t(c.filter * 4);
    if (c.data_rate >= 1 && c.data_rate <= 3)
        word |= uint16_t(c.data_rate);
    return word;
}

// Splits each line with strtok and hands the rest of it to the statement readers, stopping at the
// first error. The error pointer must not be null, as it is cleared without a test. After a
// failure the record keeps whatever the earlier lines set, so callers should use it only on
// NO_ERROR.
int32_t pernix_read_config_file(const char *path, pernixConfig *config, std::string *error)
{
    if (path == nullptr || config == nullptr)
        return ERR_INVALID_PARAM;
    *config = pernixConfig{};
    error->clear();
    // Only a regular file of a bounded size: a FIFO or a device could keep the reader waiting or
    // reading for ever.
    FILE *in = pl_fopen_regular(path, U_TEXT_FILE_MAX);
    if (in == nullptr) {
        // Saved at once, because building the text below may change errno.
        const int err = errno;
        *error = std::string("Cannot open PERNIX configuration file \"") + path + "\"\r\n";
        if (err == EINVAL || err == EFBIG)
            *error += u_open_refusal(err, U_TEXT_FILE_MAX) + "\r\n";
        return u_open_status(err, ERR_CANT_OPEN_FILE);
    }
    char line[PERNIX_LINE_MAX + 2];
    int32_t number = 0;
    bool version_read = false;
    std::string detail;
    bool quote_line = true;
    bool failed = false;
    // A longer line is refused at its first character past the longest, never read to its end.
    u_line_reader_t lines;
    u_line_begin(&lines, in, size_t(PERNIX_LINE_MAX));
    while (!failed) {
        const u_line_next_t got = u_line_next(&lines);
        number = lines.number;
        if (got == U_NEXT_TOO_LONG) {
            detail = format("Line longer than %d characters\r\n", PERNIX_LINE_MAX - 1);   // the line feed counts
            // The refused line was never copied into the buffer, which still holds the previous
            // line or nothing at all, so only the line number is reported.
            quote_line = false;
            failed = true;
            break;
        }
        if (got == U_NEXT_STOPPED) {
            // This return bypasses the common close after the loop, so the stream is closed here.
            // The error text stays empty.
            std::fclose(in);
            return ERR_WEXHAVEN_ABORTED;
        }
        if (got != U_NEXT_LINE)
            break;
        // The line as it stands in the file, its line feed kept (a zero byte ends it here).
        std::snprintf(line, sizeof line, "%s%s", lines.text.c_str(), lines.ended ? "\n" : "");
        // strtok overwrites delimiters with zero bytes, so the whole line is kept aside for
        // quoting in an error.
        const std::string original = line;
        const char *word = std::strtok(line, kDelims);
        if (word == nullptr || word[0] == '#')
            continue;
        // Blank and comment lines were skipped above, so they may precede the Version statement.
        // Keywords match in any letter case.
        if (!version_read && strcasecmp(word, "Version") != 0) {
            detail = "The first non-comment line must be a Version statement.\r\n";
            failed = true;
        } else if (strcasecmp(word, "Version") == 0) {
            char message[kMessageSize];
            int32_t v = 0;
            if (!parse_int_token(nullptr, kDelims, "version", 0, 99, message, &v)) {
                detail = message;
                failed = true;
            } else if (v != 2 && v != 3) {
                char text[128];
                std::snprintf(text, sizeof text, "This program requires a version %d or %d configuration file.\r\n", 2, 3);
                detail = text;
                failed = true;
            }
            version_read = true;
        } else if (strcasecmp(word, "Channel") == 0) {
            failed = !read_channel(config, &detail);
        } else if (strcasecmp(word, "DiagOpts") == 0) {
            read_diag_opts(config);
        } else if (strcasecmp(word, "AvgChannels") == 0) {
            failed = !read_avg_channels(config, &detail);
        } else {
            char text[80];
            // Cutting the token at 40 characters keeps the message at 63 at most, within the
            // buffer.
            std::snprintf(text, sizeof text, "Unrecognized token \"%.40s\"\r\n", word);
            detail = text;
            failed = true;
        }
        if (failed)
            std::snprintf(line, sizeof line, "%s", original.c_str());
    }
    std::fclose(in);
    if (!failed)
        return NO_ERROR;
    *error = std::string("Error reading PERNIX configuration file \"") + path + "\"\r\n" + detail;
    // The quoted line brings its own line feed if it had one, so none is added.
    if (quote_line)
        *error += format("Error in line %d:\r\n  ", number) + line;
    else
        *error += format("Error in line %d\r\n", number);
    return ERR_PERNIX_CONFIG;
}
