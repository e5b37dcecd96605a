// Helpers shared by the calibration statement handlers: failures, bounded reads, sub-keywords, spans.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "core/err.h"

// Reads statement arguments for the calibration handlers on top of the sb_ readers and keeps one
// sticky failure in r->status. The first failure is reported and recorded, and a later rd_fail
// does nothing. A handler can therefore make several reads in a row and test the status once,
// before it stores anything.
void rd_fail(sb_read_t *r, int32_t status, const char *format, ...)
{
    if (r->status)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    sb_calReadError(r->in->report, "%s", message);
    r->status = status;
}

void rd_unexpected(sb_read_t *r) { rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Unexpected token."); }

int32_t rd_int(sb_read_t *r, int32_t min, int32_t max) { return sb_readInt(r->in, &r->status, min, max); }

double rd_dbl(sb_read_t *r, double lo, double hi) { return sb_readDoubleIn(r->in, &r->status, lo, hi); }

void rd_text(sb_read_t *r, char **field)
{
    // The new text is read before the old one is freed, so a failed read leaves the field as it
    // was. The field owns its string, which must be null or fit for std::free.
    char *text = sb_readString(r->in, &r->status);
    if (!text)
        return;
    std::free(*field);
    *field = text;
}

int32_t rd_keyword(sb_read_t *r)
{
    if (r->status)
        return -1;
    int32_t kw = sb_getToken(r->in, &r->status);
    if (kw == SB_TOK_EOL) {
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Unexpected end-of-line.");
        return -1;
    }
    if (kw == SB_TOK_EOF) {
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Unexpected end-of-file.");
        return -1;
    }
    if (kw == SB_TOK_ERROR || kw == SB_TOK_UNKNOWN || r->status)
        return -1;
    return kw;
}

// True means a number is next and still has to be read by the caller. False with a clear status
// means the line ended; false with a status set means something else was found.
bool rd_opt_number(sb_read_t *r, const char *message)
{
    int32_t item = sb_peekItem(r->in, &r->status);
    if (r->status)
        return false;
    if (item == SB_ITEM_NUMBER)
        return true;
    if (item == SB_ITEM_END)
        return false;
    if (message)
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "%s", message);
    else
        r->status = ERR_SB_CALFILE_SYNTAX;
    return false;
}

bool rd_punct(sb_read_t *r, char expected)
{
    char *word = sb_readString(r->in, &r->status);
    if (!word)
        return false;
    bool ok = word[0] == expected && word[1] == '\0';
    std::free(word);
    if (!ok)
        rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Syntax error.");
    return ok;
}

bool rd_need_mags(sb_read_t *r, const char *message)
{
    if (r->si->nMags > 0)
        return true;
    // The statement is skipped; the message counts, the status stays clear.
    sb_calReadError(r->in->report, "%s", message);
    return false;
}

// Adds up colon-separated parts, largest unit first, and lets the line stop early. With units
// 3600, 60 and 1, "1:30" gives 3600 + 1800 = 5400. After a failure the sum is partial, so the
// caller must test r->status first.
int64_t rd_time_span(sb_read_t *r, int parts, const int64_t *unit_seconds, bool trailing_number)
{
    int64_t total = 0;
    for (int i = 0; i < parts && !r->status; ++i) {
        total += static_cast<int64_t>(rd_int(r, 0, 100)) * unit_seconds[i];
        if (r->status || i == parts - 1)
            break;
        int32_t item = sb_peekItem(r->in, &r->status);
        if (item == SB_ITEM_END)
            break;
        // The number is only peeked at, so it stays on the line for the caller.
        if (item == SB_ITEM_NUMBER && trailing_number)
            break;
        if (item != SB_ITEM_COLON) {
            rd_fail(r, ERR_SB_CALFILE_SYNTAX, "Syntax error.");
            break;
        }
        rd_punct(r, ':');
    }
    return total;
}
