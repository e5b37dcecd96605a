// The front end's error reports: CompileError and CaretError.
#include "basic/compile_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "basic/bic.h"
#include "basic/host.h"
#include "basic/repl_io.h"
#include "core/util_string.h"

namespace {

// Writes the line being processed once (without its line feed) when a file is loading,
// so that the messages that follow can be placed.
void echo_line()
{
    if (bic->interactive || bic->lineEchoed)
        return;
    size_t n = strcspn(bic->line, "\n");
    ReplPrintf("%.*s\n", static_cast<int>(n), bic->line);
    bic->lineEchoed = 1;
}

void say_error(const char *format, va_list args)
{
    // Formatted on the stack: the report of a refusal (memory that ran out) must not need memory of
    // its own. Only a text longer than the buffer takes the heap, and without it is cut.
    char small[1024];
    std::string large;
    const char *text = u_vformat_within(small, sizeof small, &large, format, args).text;
    echo_line();
    ReplEndLine(&bic->out);
    if (bic->log.stream != nullptr)
        ReplEndLine(&bic->log);
    ReplPrintf("Error: %s\n", text);
}

}  // namespace

void CompileError(const char *format, ...)
{
    if (bic->errorsUnsaid)
        return;
    va_list args;
    va_start(args, format);
    say_error(format, args);
    va_end(args);
}

void NotStoredError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    say_error(format, args);
    va_end(args);
}

void CaretError(int32_t column, const char *format, ...)
{
    bic->errorFlag = 1;
    if (bic->errorsUnsaid)
        return;
    va_list args;
    va_start(args, format);
    std::string text = u_vformat(format, args);
    va_end(args);
    echo_line();
    std::string dashes;
    if (bic->interactive)
        dashes.assign(strlen(TINKRA_PROGRAM_NAME) + 2, '-');
    for (int32_t i = 0; i < column - 1 && i < LINE_BUF_SIZE && bic->line[i] != '\0'; ++i) {
        if (bic->line[i] == '\t') {
            do
                dashes.push_back('-');
            while (dashes.size() % 8 != 0);
        } else {
            dashes.push_back('-');
        }
    }
    ReplPrintf("%s^--- %s\n", dashes.c_str(), text.c_str());
}
