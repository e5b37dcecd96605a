// The help commands: the summary, the searches, the whole syntax help file and the help comments.
#include <cstdio>
#include <string>
#include <vector>

#include "basic/bic.h"
#include "basic/help.h"
#include "basic/held_write.h"
#include "basic/commands.h"
#include "basic/repl_io.h"
#include "platform/process.h"
#include "platform/pager.h"
#include "platform/terminal.h"

void CmdHelp()
{
    bic->provenance |= PROV_NOT_PROGRAM;
    ReplPrintf("%s", HELP_SUMMARY);
}

void CmdHelpPattern(const char *pattern)
{
    HelpCommand(pattern, 0);
}

void CmdHelpComments(const char *pattern)
{
    HelpCommand(pattern, 1);
}

void CmdHelpMap() {}

// The whole syntax help file: on a terminal it is shorter than, written straight; on a terminal it is
// longer than, through the pager ($PAGER, else one that leaves at its end) given the file; elsewhere
// (and when no pager starts) the text as it is.
void CmdHelpMore()
{
    const char *name = FindSyntaxHelpFile();
    if (name == nullptr) {
        const std::string text = std::string("Help file ") + InstalledSyntaxHelpFile() + " not available\n";
        HeldText(&bic->out, text.c_str(), OnStop::Say);
        return;
    }
    if (bic->out.stream == nullptr)
        return;
    HeldFlush(&bic->out, OnStop::Say);
    std::string text;
    const bool shown = pl_is_terminal(bic->out.stream) && !HelpFitsTheTerminal(nullptr, 2, &text) &&
                       pl_pager_show_file(name) == 0;
    if (shown)
        ReportChildEndedAtBreak(pl_pager_command().c_str());
    if (!shown) {
        HeldWrite(&bic->out, nullptr, OnStop::Say, [](Channel *, FILE *stream) {
            PrintSyntaxHelp(nullptr, stream);
            std::fflush(stream);
        });
    }
    bic->out.column = 0;
}
