// The pager that long help texts go through on a terminal: the command line in $PAGER (run by
// /bin/sh, as pagers are), else "more".
#pragma once

#include <cstdio>
#include <string>

// The pager's command line.
std::string pl_pager_command();
// Starts the pager reading what is written to the returned stream; null when it cannot start.
FILE *pl_pager_open();
// Ends the input of a pager started by pl_pager_open and waits for it to finish.
void pl_pager_close(FILE *pager);
// Shows a file through the pager and waits; 0, or -1 when the pager cannot be started. The file
// name reaches the pager as an argument of its own, never as shell text.
int pl_pager_show_file(const std::string &path);
