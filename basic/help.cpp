// The help search: syntax help file, special symbols and function signatures through the pager,
// and the program's help comments.
#include "basic/help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/grammar.tab.hpp"
#include "basic/held_write.h"
#include "basic/host.h"
#include "basic/keywords.h"
#include "basic/line_entry.h"
#include "basic/repl_io.h"
#include "core/dirs.h"
#include "core/util_string.h"
#include "platform/file_open.h"
#include "platform/pager.h"
#include "platform/terminal.h"

namespace {

constexpr size_t kCompareMax = 4095;  // characters of a text that a pattern is looked for in

// Writes help text on the stream (the output's or the pager's, each in its hold), and on the log file
// too when the stream is the output's.
void emit(FILE *stream, const char *text)
{
    std::fputs(text, stream);
    if (stream == bic->out.stream && bic->log.stream != nullptr)
        ReplWriteLog(text);
}

bool readable(const char *name)
{
    // Only a regular file of a bounded size: a FIFO or a device in the help file's place could keep
    // the listing waiting or going for ever.
    FILE *f = pl_fopen_regular(name, HELP_FILE_MAX);
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

}  // namespace

const char *InstalledSyntaxHelpFile()
{
    static std::string path;
    const char *dir = u_get_install_dir();
    if (dir == nullptr)
        return SYNTAX_HELP_FILE;
    path = dir;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += SYNTAX_HELP_FILE;
    return path.c_str();
}

const char *FindSyntaxHelpFile()
{
    if (readable(SYNTAX_HELP_FILE))
        return SYNTAX_HELP_FILE;
    const char *installed = InstalledSyntaxHelpFile();
    if (readable(installed))
        return installed;
    // A build made outside its source tree has no help file above its program's folder, where the
    // installation is taken to be: the source's is found unless WX_INSTALL_DIR names the installation.
    const char *source = SourceSyntaxHelpFile();
    if (std::getenv("WX_INSTALL_DIR") == nullptr && source != nullptr && readable(source))
        return source;
    return nullptr;
}

int PatternMismatch(const char *pattern, const char *text)
{
    if (pattern == nullptr)
        return 0;
    std::string upper(text, strnlen(text, kCompareMax));
    u_str_upper(upper.data());
    return std::strstr(upper.c_str(), pattern) != nullptr ? 0 : 1;
}

void PrintSyntaxHelp(const char *pattern, FILE *stream)
{
    const char *name = FindSyntaxHelpFile();
    FILE *file = name != nullptr ? pl_fopen_regular(name, HELP_FILE_MAX) : nullptr;
    if (file == nullptr)
        return;
    char line[HELP_FILE_LINE_MAX + 1];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (PatternMismatch(pattern, line) == 0)
            emit(stream, line);
    }
    std::fclose(file);
}

void PrintFunctionList(const char *pattern, FILE *stream)
{
    for (int row = 0; row < KEYWORD_ROWS; ++row) {
        const KeywordEntry &k = KeywordTable[row];
        if (k.token != TK_FUNC || PatternMismatch(pattern, k.name) != 0)
            continue;
        for (int n = k.minArgs; n <= k.maxArgs; ++n) {
            char line[256];
            int at;
            if (k.resultType != 0)
                at = std::snprintf(line, sizeof line, "%-8.8s = %s", TypeName(static_cast<uint32_t>(k.resultType)),
                                   k.name);
            else
                at = std::snprintf(line, sizeof line, "           %s", k.name);
            for (int a = 0; a < n && a < 6; ++a)
                at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), a == 0 ? "( %s" : ", %s",
                                    TypeName(static_cast<uint32_t>(k.argTypes[a])));
            std::snprintf(line + at, sizeof line - static_cast<size_t>(at), "%s\n", n > 0 ? " )" : "");
            emit(stream, line);
        }
    }
}

void ListHelpComments(const char *pattern, FILE *stream)
{
    if (bic->lineTable == nullptr)
        return;
    for (const LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next) {
        const char *comment = e->comment;
        if (comment == nullptr)
            continue;
        const char *bang = std::strchr(comment, '!');
        if (bang == nullptr || bang[1] != '!')
            continue;
        const char *text = bang + 2;
        if (PatternMismatch(pattern, text) != 0)
            continue;
        if (*text == ' ' || *text == '\t')
            ++text;
        std::string line = "\t   ";
        line += text;
        line += '\n';
        emit(stream, line.c_str());
    }
}

namespace {

// The help text of the mode (0: the syntax, the special symbols and the functions; 1: the help
// comments of the program; 2: the whole syntax help file) for the search pattern (null: all).
void write_help(FILE *stream, const char *search, int mode)
{
    if (mode == 0) {
        PrintSyntaxHelp(search, stream);
        ListSpecialSymbols(search, stream);
        PrintFunctionList(search, stream);
    } else if (mode == 1) {
        ListHelpComments(search, stream);
    } else {
        PrintSyntaxHelp(nullptr, stream);
    }
}

// The help on the output (and the log): the text given, else as the search finds it.
void write_to_output(const char *search, int mode, const std::string *text)
{
    HeldWrite(&bic->out, nullptr, OnStop::Say, [&](Channel *, FILE *stream) {
        if (text != nullptr)
            emit(stream, text->c_str());
        else
            write_help(stream, search, mode);
    });
}

}  // namespace

bool HelpFitsTheTerminal(const char *search, int mode, std::string *text)
{
    if (bic->out.stream == nullptr || !pl_is_terminal(bic->out.stream))
        return false;
    PlGatheredText gathered;
    if (!pl_gather_begin(&gathered))
        return false;
    try {
        write_help(gathered.sink, search, mode);
    } catch (...) {
        pl_gather_end(&gathered, nullptr);
        throw;
    }
    return pl_gather_end(&gathered, text) && pl_text_fits_terminal(bic->out.stream, *text);
}

void HelpCommand(const char *pattern, int mode)
{
    HeldFlush(&bic->out, OnStop::Say);
    HeldFlush(&bic->log, OnStop::Say);
    char upper[HELP_PATTERN_MAX + 1];
    const char *search = nullptr;
    if (pattern != nullptr) {
        if (std::strchr(pattern, '*') != nullptr) {
            ReplPrintf("Regular expressions are not supported.\n");
            return;
        }
        std::snprintf(upper, sizeof upper, "%s", pattern);
        u_str_upper(upper);
        search = upper;
    }
    if (bic->out.stream == nullptr)
        return;
    // On a terminal, help that fits it is written straight and a longer one goes through the pager:
    // a pager that stays at the end of a short text would take the lines typed next. Elsewhere the
    // text goes straight to the output.
    std::string text;
    const bool fits = HelpFitsTheTerminal(search, mode, &text);
    const std::string *gathered = text.empty() ? nullptr : &text;
    FILE *pager = nullptr;
    if (!fits && pl_is_terminal(bic->out.stream))
        pager = pl_pager_open();
    try {
        // The pager's stream is held from its start to its end (platform/pager.h).
        if (pager != nullptr && gathered != nullptr)
            emit(pager, gathered->c_str());
        else if (pager != nullptr)
            write_help(pager, search, mode);
        else
            write_to_output(search, mode, gathered);
    } catch (...) {
        pl_pager_close(pager);   // the pager's hold on the break never outlives the command
        throw;
    }
    if (pager != nullptr) {
        const PlPagerEnd end = pl_pager_close(pager);
        if (end == PlPagerEnd::Stopped)
            ReportChildEndedAtBreak(pl_pager_command().c_str());
        // A pager that cannot be run (the shell has said why) leaves the text to the output.
        if (end == PlPagerEnd::NotStarted)
            write_to_output(search, mode, gathered);
    }
    HeldFlush(&bic->out, OnStop::Say);
    bic->out.column = 0;
}
