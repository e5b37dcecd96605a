// The TFX materials file: its heading, comment and material lines, the errors with their help,
// and the table that a good file gives.
#include "config/tfx_material.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <algorithm>
#include <new>
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "core/text_line.h"
#include "platform/file_open.h"

namespace {

const char kHeading[] = "Quanstel TFX Materials File";
const char kFormatWord[] = "Format";
constexpr int kFormat = 1;
constexpr int kGrow = 5;
const char kDelims[] = " \t\r\n";
const char kSample[] =
    "\"Aluminum\"              023.000000  085.000000  00.035766  00.000000  00.000000  00.000000  00.000000  # 606\n";

const char *const kFieldNames[] = {"Name", "N", "K", "PCOR", "Disper[0]", "Disper[1]", "Disper[2]", "Disper[3]"};

// What one line gave: nothing wrong, an error that skips the line, or one that ends the reading.
enum Outcome { LINE_OK, LINE_ERROR, LINE_FATAL };

struct LineError {
    std::string text;    // the error text ("" none)
    std::string help;    // the help text ("" none)
    bool keep_line = true;   // the line text is shown with the line number
    bool numbered = true;    // the line number is shown
};

struct Reading {
    tfx_material_t *table = nullptr;   // let go with the reading unless handed over (then null)
    int32_t count = 0;       // records in the table
    int32_t capacity = 0;
    int32_t materials = 0;   // materials accepted
    int32_t material_lines = 0;
    int32_t errors = 0;
    bool heading = false;
    Reading() = default;
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;
    ~Reading() { u_free_hook(table); }
};

// Appends a record, keeping an all-zero record after the last one; false without memory.
bool append(Reading *r, const tfx_material_t &m)
{
    if (r->count + 1 >= r->capacity) {
        // Grown by half again (five records at least), so a long file costs in proportion to its
        // length and not to its square.
        const int32_t more = std::max(kGrow, r->capacity / 2);
        int32_t cap = r->capacity + more;
        auto *t = static_cast<tfx_material_t *>(u_realloc_hook(r->table, size_t(cap) * sizeof(tfx_material_t)));
        if (t == nullptr)
            return false;
        std::memset(t + r->capacity, 0, size_t(more) * sizeof(tfx_material_t));
        r->table = t;
        r->capacity = cap;
    }
    r->table[r->count++] = m;
    return true;
}

std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...)
{
    char buf[600];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

bool contains_heading(const std::string &line)
{
    return line.find(kHeading) != std::string::npos;
}

Outcome read_heading(const std::string &line, LineError *e)
{
    std::string work = line;
    for (char *t = std::strtok(work.data(), kDelims); t; t = std::strtok(nullptr, kDelims)) {
        if (std::strcmp(t, kFormatWord) != 0)
            continue;
        char *number = std::strtok(nullptr, kDelims);
        if (number == nullptr || !(number[0] >= '0' && number[0] <= '9'))
            break;
        long format = std::strtol(number, nullptr, 10);
        if (format != kFormat) {
            e->text = fmt("File format %ld is not supported", format);
            return LINE_FATAL;
        }
        return LINE_OK;
    }
    e->text = "Heading is missing a file format specification";
    return LINE_FATAL;
}

Outcome read_material(const std::string &line, tfx_material_t *m, LineError *e)
{
    *m = tfx_material_t{};
    size_t start = line.find_first_not_of(" \t");
    char quote = start == std::string::npos ? 0 : line[start];
    size_t close = (quote == '"' || quote == '\'') ? line.find(quote, start + 1) : std::string::npos;
    if (close == std::string::npos || close - start - 1 > size_t(TFX_MATERIAL_NAME_MAX)) {
        std::string work = line;
        char *first = std::strtok(work.data(), kDelims);
        e->text = fmt("Invalid %s value \"%s\" (field %d)", "Name", first ? first : "", 1);
        e->help = fmt("The %s must be quoted text up to %d characters long\n", "Name", TFX_MATERIAL_NAME_MAX);
        return LINE_ERROR;
    }
    std::memcpy(m->Name, line.data() + start + 1, close - start - 1);
    const double two_pi = 2 * M_PI;
    struct Field {
        double *value;
        double lo, hi;
    } fields[] = {{&m->N, 0, 100}, {&m->K, 0, 100}, {&m->PCOR, -two_pi, two_pi}, {&m->Disper[0], -two_pi, two_pi},
                  {&m->Disper[1], -two_pi, two_pi}, {&m->Disper[2], -two_pi, two_pi}, {&m->Disper[3], -two_pi, two_pi}};
    // The fields after the name, token by token.
    std::string fieldsText = line.substr(close + 1);
    char *tok = std::strtok(fieldsText.data(), kDelims);
    for (int f = 0; f < 7; ++f) {
        int field = f + 2;
        const char *name = kFieldNames[field - 1];
        if (f > 0)
            tok = std::strtok(nullptr, kDelims);
        if (tok == nullptr) {
            e->text = fmt("Missing %s value (field %d)", name, field);
            return LINE_ERROR;
        }
        if (tok[0] == '*' || tok[0] == '?') {
            *fields[f].value = HUGE_VAL;
            continue;
        }
        char *end = nullptr;
        double v = std::strtod(tok, &end);
        if (end == tok || *end != '\0' || !(v >= fields[f].lo && v <= fields[f].hi)) {
            e->text = fmt("Invalid %s value \"%s\" (field %d)", name, tok, field);
            e->help = fmt("\tThe %s value must be a number\n\tgreater than or equal to %g and\n\tless than or equal to %g\n",
                          name, fields[f].lo, fields[f].hi);
            return LINE_ERROR;
        }
        *fields[f].value = v;
    }
    tok = std::strtok(nullptr, kDelims);
    if (tok != nullptr) {
        if (tok[0] != '#') {
            e->text = fmt("Unexpected token \"%s\" (field %d)", tok, 9);
            return LINE_ERROR;
        }
        size_t at = close + 1 + size_t(tok - fieldsText.data());
        std::string comment = line.substr(at, size_t(TFX_MATERIAL_COMMENT_MAX));
        std::memcpy(m->Comment, comment.data(), comment.size());
    }
    return LINE_OK;
}

void report(Reading *r, int32_t line_no, const std::string &line, const LineError &e)
{
    if (++r->errors == 1)
        u_print_hook("Error(s) reading TFX materials file:\n");
    if (e.text.empty()) {
        u_print_hook("\tError in line %d:\n%s\n", line_no, line.c_str());
        return;
    }
    u_print_hook("\t%s\n", e.text.c_str());
    if (e.numbered && line_no > 0) {
        if (e.keep_line)
            u_print_hook("\tError in line %d:\n  %s\n", line_no, line.c_str());
        else
            u_print_hook("\tError in line %d\n", line_no);
    }
    if (!e.help.empty())
        u_print_hook("\t%s", e.help.c_str());
}

// A line longer than the format allows ends the reading; its text is not shown.
Outcome too_long(LineError *e)
{
    e->text = fmt("Line longer than %d characters", TFX_MATLS_MAX_LINE);
    e->keep_line = false;
    return LINE_FATAL;
}

// One line: what it gives, appended to the reading.
Outcome handle_line(Reading *r, const std::string &line, LineError *e, bool *no_mem)
{
    if (line.size() > size_t(TFX_MATLS_MAX_LINE))
        return too_long(e);
    // Blank and comment lines cost no copy: a file may hold countless of them.
    const size_t first = line.find_first_not_of(kDelims);
    if (first == std::string::npos)
        return LINE_OK;
    if (line[first] == '#' && contains_heading(line)) {
        Outcome o = read_heading(line, e);
        if (o == LINE_OK)
            r->heading = true;
        return o;
    }
    // A comment line ("##" or "#") is read past and not kept: nothing uses it, and a file of
    // countless comments would fill the memory with them.
    if (line[first] == '#')
        return LINE_OK;
    if (!r->heading) {
        e->text = "Missing heading";
        e->numbered = false;
        return LINE_FATAL;
    }
    ++r->material_lines;
    if (r->materials >= int32_t(TFX_COMMENT_INDEX)) {   // the numbers a record's index can hold
        e->text = fmt("More than %d material specs", int(TFX_COMMENT_INDEX));
        e->keep_line = false;
        return LINE_FATAL;
    }
    tfx_material_t m{};
    Outcome o = read_material(line, &m, e);
    if (o != LINE_OK)
        return o;
    m.index = uint16_t(r->materials);
    if (!append(r, m)) {
        *no_mem = true;
        return LINE_OK;
    }
    ++r->materials;
    return LINE_OK;
}

void print_help()
{
    u_print_hook("File heading (required):\n\n## %s - %s %d\n", kHeading, kFormatWord, kFormat);
    u_print_hook("Line format description:\n\n%s\n", tfx_materials_format_text());
    u_print_hook("Sample line:\n\n%s\n", kSample);
}

}  // namespace

const char *tfx_materials_format_text()
{
    // Written into room of its own once, taking no memory: a text built on the heap and kept from the
    // first call would stay missing for the whole session if that one call ran short of memory.
    struct Text {
        char chars[1024];
    };
    static const Text text = [] {
        const double tp = 2 * M_PI;
        Text t{};
        std::snprintf(t.chars, sizeof t.chars,
                      "##\n## Name      = Material name in quotes (up to %d chars)\n## N         = N [%g,%g]\n"
                      "## K         = K [%g,%g]\n## PCOR      = Phase Change On Reflection [%g,%g] rad \n"
                      "## Disper[0] = Dispersion for 0.8X mag (75mm FOV) [%g,%g] rad \n"
                      "## Disper[1] = Dispersion for 1.0X mag (65mm FOV) [%g,%g] rad \n"
                      "## Disper[2] = Dispersion for 1.7X mag (35mm FOV) [%g,%g] rad \n"
                      "## Disper[3] = Dispersion for 4.0X mag (15mm FOV) [%g,%g] rad \n"
                      "## Comment   = Optional comment beginning with '#' (up to %d chars)\n##",
                      TFX_MATERIAL_NAME_MAX, 0.0, 100.0, 0.0, 100.0, -tp, tp, -tp, tp, -tp, tp, -tp, tp, -tp, tp,
                      TFX_MATERIAL_COMMENT_MAX);
        return t;
    }();
    return text.chars;
}

namespace {

// Reads the opened file's records into r and, when they are acceptable, hands the table to head.
int32_t read_materials(FILE *f, tfx_mag_head_t *head, Reading &r)
{
    int32_t status = 0;
    bool fatal = false, no_mem = false;
    int32_t line_no = 0;
    // A longer line is refused at its first character past the longest, never read to its end (a
    // huge file without a line end would keep the power-on reading it for minutes).
    u_line_reader_t lines;
    u_line_begin(&lines, f, size_t(TFX_MATLS_MAX_LINE) + 1);   // the line and its line feed
    for (;;) {
        const u_line_next_t got = u_line_next(&lines);
        line_no = lines.number;
        if (got == U_NEXT_STOPPED) {
            status = ERR_WEXHAVEN_ABORTED;
            break;
        }
        if (got != U_NEXT_LINE && got != U_NEXT_TOO_LONG)
            break;
        std::string &line = lines.text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        LineError e;
        Outcome o = got == U_NEXT_TOO_LONG ? too_long(&e) : handle_line(&r, line, &e, &no_mem);
        if (no_mem)
            break;
        if (o == LINE_OK)
            continue;
        report(&r, line_no, e.keep_line ? line : std::string(), e);
        if (o == LINE_FATAL) {
            fatal = true;
            status = ERR_TFX_CORRUPT_MATLS_FILE;
            break;
        }
        if (r.errors > TFX_MATLS_MAX_ERRORS) {
            u_print_hook("Too many errors reading TFX materials file\n");
            status = ERR_TFX_CORRUPT_MATLS_FILE;
            break;
        }
    }
    if (no_mem || status == ERR_WEXHAVEN_ABORTED)
        return no_mem ? ERR_NO_MEM : status;
    if (r.materials == 0) {
        u_print_hook("No acceptable material specs found\n");
        if (!fatal)
            print_help();
        return status ? status : ERR_TFX_CORRUPT_MATLS_FILE;
    }
    if (status != 0)
        return status;
    if (r.materials < r.material_lines)
        u_print_hook("Accepted %d of %d material specs\n", r.materials, r.material_lines);
    if (head->table)
        u_free_hook(head->table);
    head->table = r.table;
    head->count = r.count;
    r.table = nullptr;
    return 0;
}

}  // namespace

int32_t tfx_read_materials_file(const char *path, tfx_mag_head_t *head)
{
    if (path == nullptr || path[0] == '\0' || head == nullptr)
        return ERR_INVALID_PARAM;
    // Only a regular file within the calibration file's bound: a FIFO or a device could keep the
    // power-on waiting or reading for ever, and a huge file keep it reading for minutes.
    FILE *f = pl_fopen_regular(path, TFX_MATLS_FILE_MAX);
    if (f == nullptr) {
        const int err = errno;
        u_print_hook("Cannot open TFX materials file \"%s\"\n", path);
        u_say_open_refusal(path, err, TFX_MATLS_FILE_MAX);
        return u_open_status(err, ERR_CANT_OPEN_FILE);
    }
    u_print_hook("Reading TFX materials file \"%s\"\n", path);
    // Memory that runs out part-way (a line's text, a message's) is said as memory, the file closed
    // and the records read so far let go.
    Reading r;
    int32_t status = ERR_NO_MEM;
    try {
        status = read_materials(f, head, r);
    } catch (const std::bad_alloc &) {
    }
    std::fclose(f);
    return status;
}
