// Channels and input/output: assign, print/output, input/enter/enterline, logfile is, printer is,
// the writing of values and texts with their columns, and the reading of typed values.
#pragma once

#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "basic/channel.h"
#include "basic/value.h"

struct TreeNode;

// ---- statements ----
// assign @id to name [mode]: opens a file or serial channel (an empty name closes it).
void AssignChannel(TreeNode *stmt);
// print and output @id: the head node (PRINT or OUTPUT) and the first node of the print list.
void ExecPrint(TreeNode *channelNode, TreeNode *list);
// input, input "prompt", enter @id;, enterline @id; and read: the op, the prompt text or the
// channel id (null for input and read), and the first VARLIST node (null: none).
void ExecInput(uint32_t op, const char *promptOrId, TreeNode *list);
// logfile is / printer is (op OP_LOGFILE_IS or OP_PRINTER_IS) with the name expression.
void ExecOutputFile(uint32_t op, TreeNode *name);

// ---- writing ----
// Prints one Real, Integer or String: in a 14-column zone when wide; wraps at column 80.
void PrintValue(Channel *ch, const Value *value, int wide);
// Writes the text and keeps the column (and echoes the output channel into the log file).
void WriteText(Channel *ch, const char *text);
// Ends the line whatever the column: a line feed on a stream (and on the log file for the output
// channel), one line-feed byte on a serial channel.
void WriteLineEnd(Channel *ch);

// ---- reading ----
// The next value of the target type from the channel, reading new lines as needed. A String
// value points at a buffer that the next read replaces.
Value InputValue(Channel *ch, uint32_t type);
// One whole line from the channel as a String (without its line end) for a String target.
Value InputLine(Channel *ch, uint32_t type);
// Reads one line from the channel and discards it.
void ReadInputLine(Channel *ch);
// Puts the lexer at the start of the line buffer in its start-of-line state.
void RestartLexer();

// ---- file names ----
// 0 for an acceptable file name, else 1 with the message in message (at least 128 bytes).
int CheckFileName(const char *name, char *message);

// ---- channels ----
// Closes a channel (stream or serial port); 0, or the status of a failed serial close. The
// channel is closed afterwards in every case. For a stream, writeError (when given) receives 0 or
// the error number of a write that failed, before or at the close.
int32_t CloseChannel(Channel *ch, int *writeError = nullptr);
// Closes a stream: 0, or the error number of a write that failed before or at the close.
int CloseStream(FILE *stream);
// Opens the stream of a file channel, the printer or the log file (pl_fopen's open), known to the
// session's end from now until it is closed (CloseStream, DiscardChannel): an end that cannot wait for
// the main thread still writes out what it holds. Null (errno set) on failure.
FILE *OpenChannelStream(const char *name, const char *mode);

// ---- writes held against the break: basic/held_write.h ----
// Closes a stream channel that failed, without writing what it still holds.
void DiscardChannel(Channel *ch);
// The error number of a write the user stopped at Ctrl-C (WriteErrorMessage names it so).
constexpr int WRITE_STOPPED = ECANCELED;

// ---- write failures (a full disk, a closed pipe) ----
// The message of a failed write on a file channel, the printer or the log file.
void WriteErrorMessage(const Channel *ch, int err, char *message, size_t size);
// After a statement wrote on the channel: when a write failed, the channel is closed and run-time
// error 106 raised with its write error message. The output and input channels are not checked.
void CheckChannelWrite(Channel *ch);
// The console's own output lost its reader (a write failed with a broken pipe): the session's end
// begins (the orderly end, then SIGPIPE). True when so.
bool EndIfOutputBroken();
// Outside a statement: a printer or log file whose writes failed is closed and the failure
// reported as an error.
void ReportFailedWrites();
// The open channel of a file id @id. An id that names no symbol raises missing_error, one that
// is no file id BE_FATAL, a closed one BE_OPEN ("File ID '%s' not open" / "... wrong type").
Channel *FileIdChannel(const char *id, int32_t missing_error);
