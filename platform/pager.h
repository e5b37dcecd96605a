// The pager that long help texts go through on a terminal: the command line in $PAGER (run by
// /bin/sh, as pagers are), else "more".
#pragma once

#include <cstdio>
#include <string>

// The pager's command line.
std::string pl_pager_command();
// Starts the pager reading what is written to the returned stream; null when it cannot start. Until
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
