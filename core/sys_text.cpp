// System error texts and text-file printing.
#include "core/sys_text.h"

#include "core/hooks.h"
#include "core/text_line.h"
#include "platform/file_open.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

void sys_error_text(uint32_t code, char *buffer)
{
    if (!buffer)
        return;
    char text[512] = "";
    // The GNU strerror_r returns its text (perhaps not in text); "Unknown error" means it has none.
    const char *msg = code <= 0x7FFFFFFF ? strerror_r(int(code), text, sizeof text) : nullptr;
    if (!msg || !*msg || std::strncmp(msg, "Unknown error", 13) == 0) {
        std::snprintf(buffer, 512, "System error code 0x%8.8X", code);
        return;
    }
    std::snprintf(buffer, 512, "%s", msg);
    buffer[std::strcspn(buffer, "\r")] = '\0';
    buffer[std::strcspn(buffer, "\n")] = '\0';
}

void sys_error_print(uint32_t code)
{
    char text[512];
    sys_error_text(code, text);
    u_print_hook("%s\n", text);
}

void u_print_file(const char *path, const char *prefix)
{
    // Only a regular file of a bounded size: a FIFO or a device could keep the listing waiting or
    // going for ever.
    FILE *f = path ? pl_fopen_regular(path, U_TEXT_FILE_MAX) : nullptr;
    if (!f) {
        const int err = path ? errno : ENOENT;
        u_print_hook("Cannot read file %s\n", path ? path : "");
        u_say_open_refusal(path, err, U_TEXT_FILE_MAX);
        return;
    }
    u_line_reader_t lines;
    u_line_begin(&lines, f, U_PRINT_FILE_LINE_MAX);
    u_line_next_t got;
    while ((got = u_line_next(&lines)) == U_NEXT_LINE)
        u_print_hook("%s%s\n", prefix ? prefix : "", lines.text.c_str());
    if (got == U_NEXT_TOO_LONG)
        u_print_hook("Line %d of %s is longer than %d characters\n", lines.number, path,
                     int(U_PRINT_FILE_LINE_MAX - 1));
    std::fclose(f);
}
