// Output of the read-eval loop and program loading: the output channel, echoed to the log file.
#pragma once

#include "basic/channel.h"

// Writes the formatted text on the output channel and, when one is open, on the log file;
// both are flushed and their columns follow the text.
void ReplPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Ends a pending partial line of the channel (a line feed when its column is not 0).
void ReplEndLine(Channel *ch);
