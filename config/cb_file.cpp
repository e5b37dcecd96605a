// The bad-pixel file: record headers and pixel lines, read record by record.
#include "config/cb_bad_info.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "core/err.h"
#include "core/text_line.h"
#include "core/token_parse.h"
#include "platform/file_open.h"

namespace {

const char kDelims[] = " \t\r\n";

// The message of a failed line: the token reader's text, then the line (when kept).
int32_t line_error(cb_bad_info_t *record, int32_t line, const char *reader, const std::string *text,
                   std::string *message)
{
    mt_free_pixels(&record->pixels);
    std::string m = reader ? reader : "";
    char head[64];
    if (text) {
        std::snprintf(head, sizeof head, "Error in line %d:\r\n  ", line);
        m += head + *text + "\n";
    } else {
        std::snprintf(head, sizeof head, "Error in line %d\r\n", line);
        m += head;
    }
    *message = m;
    return ERR_CB_FILE_INVALID;
}

// The header's five values into the record; false with the token reader's message.
bool read_header(char *rest, cb_bad_info_t *record, char *msg)
{
    int32_t mode = 0, under = 0, sx = 0, sy = 0;
    double rate = 0;
    if (!parse_int_token(rest, kDelims, "grab mode", 0, 10, msg, &mode) ||
        !parse_int_token(nullptr, kDelims, "grab under", 0, 10, msg, &under) ||
        !parse_int_token(nullptr, kDelims, "size x", 0, 32767, msg, &sx) ||
        !parse_int_token(nullptr, kDelims, "size y", 0, 32767, msg, &sy) ||
        !parse_double_token(nullptr, kDelims, "grab rate", 0.0, 500.0, msg, &rate))
        return false;
    record->grabMode = mode;
    record->grabUnder = under;
    record->window = Window{0, 0, int16_t(sx), int16_t(sy)};
    record->grabRate = float(rate);
    return true;
}

}  // namespace

int32_t camera_bad_read_record(FILE *f, cb_bad_info_t *record, int32_t *line, bool *empty, std::string *message)
{
    message->clear();
    *empty = true;
    if (f == nullptr) {
        *message = "Invalid camera bad file handle. \n";
        return ERR_INVALID_PARAM;
    }
    *record = cb_bad_info_t{};
    mt_init_pixels(&record->pixels);
    bool header = false;
    uint32_t n = 0;
    // A longer line is refused at its first character past the longest, never read to its end (a
    // huge file without a line end would keep the power-on reading it for minutes).
    u_line_reader_t reader;
    u_line_begin(&reader, f, size_t(CB_MAX_LINE));
    reader.number = *line;
    for (;;) {
        long start = std::ftell(f);
        const u_line_next_t got = u_line_next(&reader);
        *line = reader.number;
        if (got == U_NEXT_TOO_LONG) {
            char m[64];
            std::snprintf(m, sizeof m, "Line longer than %d characters\r\n", CB_MAX_LINE - 1);   // the line end counts
            return line_error(record, *line, m, nullptr, message);
        }
        if (got == U_NEXT_STOPPED) {
            mt_free_pixels(&record->pixels);
            *message = "Reading aborted.\r\n";
            return ERR_WEXHAVEN_ABORTED;
        }
        if (got != U_NEXT_LINE)
            break;
        std::string text = reader.text;
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::string work = text;
        char *first = std::strtok(work.data(), kDelims);
        if (first == nullptr || first[0] == '#')
            continue;
        char msg[256] = "";
        if (first[0] == '[') {
            if (header) {
                // The next record starts here: leave its header for the next call.
                std::fseek(f, start, SEEK_SET);
                --*line;
                break;
            }
            if (!read_header(nullptr, record, msg))
                return line_error(record, *line, msg, &text, message);
            header = true;
            *empty = false;
            continue;
        }
        if (!header)
            return line_error(record, *line, "Missing camera information.\r\n", &text, message);
        int32_t x = 0, y = 0;
        // The first token is x: hand the line over again from its start.
        std::string again = text;
        if (!parse_int_token(again.data(), kDelims, "x", 0, record->window.width - 1, msg, &x) ||
            !parse_int_token(nullptr, kDelims, "y", 0, record->window.height - 1, msg, &y))
            return line_error(record, *line, msg, &text, message);
        if (n >= uint32_t(CB_MAX_PIXELS)) {
            char m[80];
            std::snprintf(m, sizeof m, "More than %d pixels in one record.\r\n", CB_MAX_PIXELS);
            return line_error(record, *line, m, &text, message);
        }
        if (record->pixels.data == nullptr && mt_resize_pixels(&record->pixels, CB_MAX_PIXELS, 0) != 0) {
            mt_free_pixels(&record->pixels);
            return ERR_NO_MEM;
        }
        static_cast<cb_pixel_t *>(record->pixels.data)[n++] = cb_pixel_t{x, y, 0};
        record->pixels.count = n;
    }
    if (record->pixels.data)
        mt_resize_pixels(&record->pixels, n, 1);
    return 0;
}

int32_t camera_bad_file_read(const char *path, cb_bad_info_t *records, int32_t *count, std::string *message)
{
    *count = 0;
    message->clear();
    if (path == nullptr || path[0] == '\0' || records == nullptr)
        return ERR_INVALID_PARAM;
    // Only a plain file: a FIFO or a device in its place would hang the power-on for good.
    FILE *f = pl_fopen_regular(path);
    char head[1100];
    if (f == nullptr) {
        const int err = errno;
        std::snprintf(head, sizeof head, "Cannot open camera bad file \"%s\"\r\n", path);
        try {
            *message = head;
        } catch (const std::bad_alloc &) {
            return ERR_NO_MEM;
        }
        return u_open_status(err, ERR_CANT_OPEN_FILE);
    }
    int32_t line = 0;
    int32_t status = 0;
    for (;;) {
        cb_bad_info_t record{};
        bool empty = true;
        std::string why;
        // Memory that runs out in a message's text ends the reading as memory does elsewhere: the
        // record's pixels let go, the records read so far let go below.
        try {
            status = camera_bad_read_record(f, &record, &line, &empty, &why);
        } catch (const std::bad_alloc &) {
            mt_free_pixels(&record.pixels);
            status = ERR_NO_MEM;
            break;
        }
        if (status == 0 && empty) {
            mt_free_pixels(&record.pixels);
            break;
        }
        if (status == 0 && *count >= CB_MAX_RECORDS) {
            // One more record than the array holds: refused, never stored past its end.
            mt_free_pixels(&record.pixels);
            char m[96];
            std::snprintf(m, sizeof m, "More than %d camera records.\r\nError in line %d\r\n", CB_MAX_RECORDS, line);
            why = m;
            status = ERR_CB_FILE_INVALID;
        }
        if (status != 0) {
            std::snprintf(head, sizeof head, "Error reading bad pixel file \"%s\"\r\n", path);
            try {
                *message = head + why;
            } catch (const std::bad_alloc &) {
                status = ERR_NO_MEM;   // said by its status alone
            }
            if (status != ERR_NO_MEM && status != ERR_WEXHAVEN_ABORTED)
                status = ERR_CB_FILE_INVALID;
            break;
        }
        records[(*count)++] = record;
    }
    std::fclose(f);
    if (status != 0) {
        for (int32_t i = 0; i < *count; ++i)
            mt_free_pixels(&records[i].pixels);
        *count = 0;
    }
    return status;
}
