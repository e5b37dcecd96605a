// Output of the read-eval loop and program loading: the output channel, echoed to the log file.
#pragma once

#include <cstddef>

#include "basic/channel.h"

// Writes the formatted text on the output channel and, when one is open, on the log file;
// both are flushed and their columns follow the text.
void ReplPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Ends a pending partial line of the channel (a line feed when its column is not 0).
void ReplEndLine(Channel *ch);
// Writes text on the log file when one is open (the echo of typed lines and prompts), flushed, its
// column following the text. Like every write of the console's channels it is held against the
// break; a log file whose reader stopped reading is closed at the second Ctrl-C and the output says so.
void ReplWriteLog(const char *text);
void ReplWriteLog(const char *text, size_t length);
// The prompt on the log file when one is open, its open line ended first. A log that waits on a reader
// (a FIFO, a pipe, a terminal) is owed it until the next line has been read: it goes in with that
// line's echo, or before anything else written there, so that a reader that does not read never keeps
// the line unread.
void ReplLogPrompt(const char *prompt);
// The line end a Ctrl-C or an end of input at the terminal's prompt gives: on the output channel at
// once, on the log file as its prompt is.
void ReplEndPromptLine();
// The echo of a line read (its line feed included) on the log file when one is open. The echo of the
// line of the session's own input (session_input) that ends the session, into a log that waits on a
// reader, is kept with the prompt before it for ReplWriteKeptEcho, which the end calls once the
// instrument is off: it puts them into the log's buffer, ahead of what the power-off said there, and
// the end's write-out of the log takes them out. A prompt still owed when the session ends goes the same way.
void ReplEchoLine(const char *line, size_t length, bool session_input);
void ReplWriteKeptEcho();
// After a wait for a program the console started (`!`, `execute`, the pager, the editor): when the
// fatal break ended it, says so on the output channel and the log file.
void ReportChildEndedAtBreak(const char *what);
