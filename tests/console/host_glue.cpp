// Host glue of the console: library status checks, the print hook, the break count and phase traces.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "basic/break_count.h"
#include "console/startup/host_glue.h"
#include "core/err.h"
#include "core/hooks.h"
#include "support/bic_fixture.h"

namespace {

// Text gathered by capture_print. A print hook is a plain function pointer with no context
// argument, so the text goes to a global, which a test must clear before it installs the hook.
std::string g_printed;

int capture_print(const char *format, ...)
{
    // vsnprintf cuts text at 127 characters plus the terminator; the longest phase line, "Begin
    // acquisition" with its newline, takes 18.
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_printed += text;
    return 0;
}

}  // namespace

using HostGlue = BicFixture;

TEST_F(HostGlue, LibraryFailuresBecomeError114WithTheCodeName)
{
    CheckLibError(0);  // success returns
    for (int32_t code : std::initializer_list<int32_t>{ERR_NO_MEM, ERR_NOT_IMPLEMENTED, ERR_COUNT}) {
        EXPECT_TRUE(raises([code] { CheckLibError(code); }, BE_WX, std::string("Wexhaven: ") + err_name(code)))
            << code;
    }
}

TEST_F(HostGlue, PrintHookWritesOutputAndLogOrOnlyThePrinter)
{
    bic->log.stream = std::tmpfile();
    // The columns start off zero, so the zeros checked below show that the hook reset them after
    // the newline.
    bic->out.column = 5;
    bic->log.column = 3;
    BasicPrintHook("step %d of %s\n", 2, "three");
    EXPECT_EQ(output(), "step 2 of three\n");
    EXPECT_EQ(scratch::stream_text(bic->log.stream), "step 2 of three\n");
    EXPECT_EQ(bic->out.column, 0u);
    EXPECT_EQ(bic->log.column, 0u);

    // An open printer stream is what redirects the hook; the two earlier streams must keep their
    // old text.
    bic->printer.stream = std::tmpfile();
    BasicPrintHook("to the printer\n");
    EXPECT_EQ(scratch::stream_text(bic->printer.stream), "to the printer\n");
    EXPECT_EQ(output(), "step 2 of three\n");              // not on the output channel
    EXPECT_EQ(scratch::stream_text(bic->log.stream), "step 2 of three\n");  // nor echoed to the log
    std::fclose(bic->printer.stream);
    std::fclose(bic->log.stream);
    bic->printer.stream = bic->log.stream = nullptr;
}

TEST(BreakCount, CountsClearsAndFeedsTheAbortHook)
{
    ClearBreakCount();
    EXPECT_EQ(GetBreakCount(), 0u);
    EXPECT_EQ(BreakCountAbortHook(nullptr), 0);
    // The handler counts a break itself and reports it handled, so with CountBreak the total is 2.
    EXPECT_TRUE(CtrlCHandler(0));
    CountBreak();
    EXPECT_EQ(GetBreakCount(), 2u);
    EXPECT_NE(BreakCountAbortHook(nullptr), 0);
    ClearBreakCount();
    EXPECT_EQ(GetBreakCount(), 0u);
}

TEST(BreakCount, InterruptSignalIsCountedWhileInstalledAndIgnoredAroundWrites)
{
    ClearBreakCount();
    CtrlCInstall();
    // raise returns only after the handler has run, so the count can be read at once. The second
    // signal shows that the handler stays installed after the first.
    std::raise(SIGINT);
    std::raise(SIGINT);
    EXPECT_EQ(GetBreakCount(), 2u);
    CtrlCIgnore();
    std::raise(SIGINT);  // ignored: neither counted nor fatal
    EXPECT_EQ(GetBreakCount(), 2u);
    CtrlCInstall();
    std::raise(SIGINT);
    EXPECT_EQ(GetBreakCount(), 3u);
    ClearBreakCount();
}

TEST(TracePhase, BeginAndEndOncePerPhase)
{
    u_print_fn saved = u_print_hook;
    g_printed.clear();
    u_print_hook = capture_print;
    const char other[] = "acquisition";  // equal text, another object: not the acquisition phase
    TracePhase(TRACE_PHASE_ACQUISITION, 1);
    TracePhase(TRACE_PHASE_ACQUISITION, 1);
    TracePhase(other, 1);
    TracePhase("convert", 1);  // shares the flag of every other phase: already begun
    TracePhase("convert", 0);
    TracePhase(TRACE_PHASE_ACQUISITION, 0);
    TracePhase(TRACE_PHASE_ACQUISITION, 0);
    u_print_hook = saved;
    // Seven calls give four lines: the repeated begin and the repeated end of acquisition are
    // dropped, and "convert" begins silently because the other object already set the shared flag,
    // yet its end is printed and clears that flag.
    EXPECT_EQ(g_printed, "Begin acquisition\nBegin acquisition\nEnd convert\nEnd acquisition\n");
}
