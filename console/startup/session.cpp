// The console session: creates the interpreter context, runs the program file and the
// read-eval loop on standard input, and shuts down.
#include "console/startup/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "basic/bic.h"
#include "basic/channel_flush.h"
#include "basic/held_write.h"
#include "basic/repl_io.h"
#include "basic/run_error.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "core/serial_port.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "config/sysinfo.h"
#include "basic/break_count.h"
#include "console/startup/host_glue.h"
#include "instrument/camera/fg.h"
#include "instrument/power/inst_power.h"
#include "instrument/pifoc/pifoc.h"
#include "instrument/power/inst_supplies.h"
#include "core/dev_events.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/units.h"
#include "platform/break_signal.h"
#include "platform/end_signal.h"
#include "platform/file_open.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/write_now.h"

namespace {

void init_channel(Channel *ch, FILE *stream)
{
    ch->stream = stream;
    ch->port = CHANNEL_NO_PORT;
    ch->column = 0;
}

// Frees everything the session owns. A failure while closing a channel has been reported by
// then; the rest is freed all the same.
void free_session_state()
{
    try {
        ClearWorkspace();
    } catch (const BasicUnwind &) {
    }
    // A file channel that fails to close is reported as it stands, not to an on error handler
    // left from the last run.
    bic->stmtLine = 0;
    if (bic->errHandler != nullptr) {
        TreeNode *handler = bic->errHandler;
        bic->errHandler = nullptr;
        FreeTree(handler);
    }
    try {
        ClearSymbols(1);
    } catch (const BasicUnwind &) {
    }
    FreeFastTab();
    if (bic->immediateTree != nullptr) {
        TreeNode *left = bic->immediateTree;
        bic->immediateTree = nullptr;
        FreeTree(left);
    }
    std::free(bic->ofmti);
    std::free(bic->ofmtr);
    bic->ofmti = bic->ofmtr = nullptr;
    if (bic->stopValue.type == T_STRING)
        std::free(bic->stopValue.v.text);
    bic->stopValue = Value{};
    ResetTemporaries();
    FreeLoadsubFiles();
    FreeStringTable();  // last: the trees above release their strings into it
}

// Memory that ran out while the session ended, said on standard error without waiting on its reader.
void say_out_of_memory(const char *what)
{
    char message[160];
    std::snprintf(message, sizeof message, "Out of memory while %s\n", what);
    pl_say_now(message);
}

// One step of the end, outside any statement: memory that runs out there is said, and the steps
// after it still run (the instrument is switched off even when the frame grabber could not be let go).
template <typename Step>
void end_step(const char *what, Step step)
{
    try {
        step();
    } catch (const std::bad_alloc &) {
        say_out_of_memory(what);
    }
}

// The power-off, outside any statement: one of its steps that could not have its memory is said as
// well as one that threw, and the power-off's other steps have run.
void switch_off()
{
    int32_t status = NO_ERROR;
    end_step("switching the instrument off", [&status] { status = sb_inst_off(sip); });
    if (status == ERR_NO_MEM)
        say_out_of_memory("switching the instrument off");
}

// Whether the instrument is on, or being switched on, or has supplies a failed power-on left on.
bool instrument_on()
{
    return sip != nullptr && (sip->instrumentOn || sb_inst_switching_on() || inst_supplies_may_be_on());
}

// The power-off of a forced end, beside a main thread stuck before its own (in a power-on too): the
// fatal break the end counted must not cut its exchanges short.
void switch_off_at_a_forced_end()
{
    u_abort_ignore_on_this_thread(true);
    if (!instrument_on())
        return;
    int32_t status = NO_ERROR;
    end_step("switching the instrument off", [&status] { status = sb_inst_off_at_forced_end(sip); });
    if (status == ERR_NO_MEM)
        say_out_of_memory("switching the instrument off");
}

// The instrument's last safe step at a forced end, beside a power-off of the main thread that waits
// on a board too slow for the bound: the supplies' off commands, unless that power-off has sent them.
void supplies_off_at_a_forced_end()
{
    u_abort_ignore_on_this_thread(true);
    if (sip != nullptr && inst_supplies_may_be_on())
        end_step("switching the supplies off", [] { inst_supplies_off_at_forced_end(sip); });
}

// The interpreter's own start: the empty workspace and the run state with the console's symbols bound.
// Memory refused there has been said (the interpreter's error names it) or is said here; false then.
bool start_interpreter()
{
    try {
        AllocFastTab();
        ResetRun(0);
        return true;
    } catch (const BasicUnwind &) {
    } catch (const std::bad_alloc &) {
        pl_say_now("Out of memory\n");
    }
    return false;
}

}  // namespace

int32_t RunSession(const char *programFile, const uint8_t *options)
{
    std::unique_ptr<BIC> context(new (std::nothrow) BIC());  // zero-filled
    if (context == nullptr) {
        pl_say_now("Out of memory\n");
        return 0;
    }
    BIC *saved_bic = bic;
    bic = context.get();
    if (options != nullptr)
        std::memcpy(bic->options, options, OPTION_FLAGS);
    if (programFile != nullptr && programFile[0] == '\0')
        programFile = nullptr;

    init_channel(&bic->in, stdin);
    init_channel(&bic->out, stdout);
    init_channel(&bic->printer, nullptr);
    init_channel(&bic->log, nullptr);

    bic->lineCapacity = 128;
    // A console that cannot start for want of memory says so and ends in order: nothing is read, and
    // the steps of the end below let go of what was made.
    const bool started = start_interpreter();

    u_print_hook = BasicPrintHook;
    u_stdout_hook = BasicStdoutHook;
    // A stream opened on one of the console's own descriptors (/dev/stdout, /dev/fd/N) follows what
    // the console's streams there hold, each written out held; no other stream is waited on.
    pl_fopen_set_own_writer(HeldWriteOutTo);
    pl_end_signal_switch_off(switch_off_at_a_forced_end);
    pl_end_signal_last_safe_step(supplies_off_at_a_forced_end);
    pl_end_signal_instrument_on(instrument_on);
    u_abort_hook = BreakCountAbortHook;
    u_key_hook = con_key_pressed;

    pifocCookEnabled = 0;
    pifocDeglitchEnabled = 0;
    u_init_unit_table();

    bic->interactive = pl_is_terminal(stdin) ? 1 : 0;
    if (bic->interactive && started) {
        std::fprintf(bic->out.stream, "Welcome to Tinkra version of %s\nType 'help' if you need it.\n",
                     BuildDateText());
        const char *config_dir = u_get_config_dir();
        std::printf("Config directory: %s\n", config_dir != nullptr ? config_dir : "NONE");
        std::fflush(stdout);
    }

    // A session asked to end while it was being set up (a kill at the start) runs nothing.
    bool read_input = started && pl_end_signal_pending() == 0;
    if (programFile != nullptr && read_input) {
        int loaded = LoadProgram(programFile, 0, bic->interactive);
        if (!loaded && !bic->interactive)
            read_input = false;
    }
    if (read_input) {
        int prompt = bic->interactive || bic->options[static_cast<unsigned char>('p')] != 0;
        ReadEvalLoop(stdin, ORIGIN_MAIN, prompt);
    }

    // Every end comes this way: `quit`, the end of input, and a session ended by a signal or by the
    // loss of its output once the running statement has stopped. The fatal break such an end counted
    // has done its work, and the steps below write their files as at `quit`.
    pl_end_signal_steps_begin();
    // The memory held back for the parser is the end's: the power-off must not fail for want of it.
    ReleaseParseReserve();
    // What goes to the disk first: the power-off waits on a board that may never answer.
    // A failure there is said once the instrument is off: saying it waits on the console's output.
    pl_end_signal_stage("writing out the files, the printer and the log");
    static FlushFailures disk_failures;
    end_step("writing out the files, the printer and the log",
             [] { FlushChannels(ChannelKind::OnDisk, &disk_failures); });
    // Two Ctrl-Cs during that write-out stopped it and, since it went through after all, counted the
    // fatal break: the power-off's exchanges must not see it.
    pl_break_clear();
    // Then the instrument, before anything that waits on a reader: a printer, log or channel on a
    // FIFO, a pipe or a terminal whose reader does not read never keeps the instrument on. What the
    // power-off says to such a stream waits until it is done.
    pl_end_signal_stage("switching the instrument off");
    pl_end_signal_take_switch_off();   // when the forced end has it, the rest is the forced end's
    HoldPrintsThatWait();
    ShutdownInstrument();
    pl_end_signal_power_off_done();
    // A program the end found running (a `!` command, the pager, an editor) had its SIGTERM as the end
    // began, with no grace before the power-off: what is left of it has the rest of its grace now, then
    // SIGKILL.
    pl_end_signal_stage("ending the programs the session started");
    pl_finish_ended_children();
    // Then what waits on a reader: held writes, which the user's second Ctrl-C (at `quit`) or the
    // end's stop at half its bound (at a signal) ends. The echo of the `quit` that ended the session
    // comes first, where it was typed.
    pl_end_signal_stage("writing out the FIFOs, pipes and devices");
    end_step("writing out the FIFOs, pipes and devices", [] {
        ReplWriteKeptEcho();
        SayFlushFailures(disk_failures);
        WriteHeldPrints();
        FlushChannels(ChannelKind::OnAReader);
    });

    pl_end_signal_stage("closing the files, the printer and the log");
    end_step("closing the files, the printer and the log", free_session_state);
    std::fflush(stdout);
    // Only now: the closing of a printer, log or channel whose reader does not read is still ended by
    // the user's second Ctrl-C, or by the end's stop of such writes. From here on a Ctrl-C has nothing
    // to stop: it is ignored until the process ends, never the default that would end the process
    // with its status lost and the world not stopped (its folder left behind).
    pl_break_ignore();
    bic = saved_bic;
    return 0;
}

void ShutdownInstrument()
{
    if (sip == nullptr)
        return;
    // The shut-down runs whole: a Ctrl-C pressed while it waits on a board slow to answer has nothing
    // to stop (the end goes on whatever comes), and must not cut its exchanges short.
    u_abort_ignore_on_this_thread(true);
    if (static_cast<int8_t>(sip->slotNum) > 0 && sip->acqinit)
        end_step("letting the frame grabber go", [] { fg_done(sip); });
    // An instrument that is on; or supplies a failed power-on switched on and could not switch off.
    if (sip->instrumentOn || inst_supplies_may_be_on())
        switch_off();
    u_abort_ignore_on_this_thread(false);
}
