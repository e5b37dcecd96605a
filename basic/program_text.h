// Reading a program file whole, before the workspace changes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Reads the whole text of a program file into `text`, line by line as the read-eval loop reads its
// lines (a CR before a LF dropped), and checks each line as the loop would take it: a line the loop
// would drop (longer than it reads, or holding a NUL byte, at which the parser would end the line), a
// read that fails part-way, a file that ends before the size it had when opened (cut short while it
// was read), a FIFO no writer has opened yet (an empty program that is none), a Ctrl-C or the session's
// end while reading: each refuses the whole file, naming it and the line, so that no program is ever
// left with a line missing. A line led by Ctrl-Z ends the text, as it ends the loop's input, and so
// do NUL bytes that pad a regular file's end after its last line (as some editors and copies leave
// them). False after the report. Throws std::bad_alloc when the text cannot have its memory.
// `size_opened` is the file's size when it was opened (ProgramFileSize; -1 when it has none).
bool ReadProgramText(FILE *file, const char *name, int64_t size_opened, std::string &text);
// The size of the regular file the stream reads, taken as it is opened; -1 for anything else (a FIFO, a
// device), whose size tells nothing.
int64_t ProgramFileSize(FILE *file);
