// The pager that help texts longer than the terminal go through: the command line in $PAGER (run by
// /bin/sh, as pagers are), else one that leaves at the end of its text ("less -dFXE", else "more -e").
#pragma once

#include <cstdio>
#include <string>

// The pager's command line: $PAGER when it is set, else "less -dFXE" when less is found in PATH (it
// leaves at the end of its text, and keeps the text on the screen; on a terminal whose TERM is dumb or
// unset, as an editor's shell has, it pages without first stopping at a warning that the terminal is
// not fully functional), else "more -e" (which leaves at the end of its text too: without -e, some more
// stays there and reads on from the terminal).
std::string pl_pager_command();
// A text gathered in memory before it is shown, so that its length can decide whether it is paged.
struct PlGatheredText {
    FILE *sink = nullptr;   // what is written on it is gathered
    char *text = nullptr;
    size_t size = 0;
};
// Opens the stream; false when it cannot be made.
bool pl_gather_begin(PlGatheredText *gathered);
// Closes the stream and gives what was written on it (when `text` is not null); false when a write
// failed (memory ran out) and the text is not whole.
bool pl_gather_end(PlGatheredText *gathered, std::string *text);
// Starts the pager reading what is written to the returned stream; null when it cannot start (errno
// says why: ENOMEM when memory ran out, with nothing started and nothing left open). Until
// pl_pager_close the writes into it are held against the break (pl_break_hold_begin): a pager that
// stops reading and ignores Ctrl-C holds them only until the second Ctrl-C.
FILE *pl_pager_open();
// How pl_pager_close found the pager.
enum class PlPagerEnd {
    Shown,        // it read what it wanted and ended (the user may have left it early)
    NotStarted,   // its command could not be run (the shell found no such program, or could not run it)
    Stopped,      // the user stopped it (the writes held, or the wait for its end, at the second Ctrl-C)
};
// Ends the input of a pager started by pl_pager_open and waits for it to finish.
PlPagerEnd pl_pager_close(FILE *pager);
// Shows a file through the pager and waits; 0, or -1 when the pager cannot be started (nor its
// command run). The file name reaches the pager as an argument of its own, never as shell text.
int pl_pager_show_file(const std::string &path);
