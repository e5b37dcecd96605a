// Size-limited log files: texts appended to a file that is trimmed to its last part once it grows
// past its limit.
#pragma once

#include <cstdint>

// Appends text (as it is, no line end added) to the log at path, creating it when missing.
// limit > 0: when the log is at least limit bytes long (and longer than keep > 0), the log is first
// cut to its last part: about keep bytes, from the start of a line. limit 0: never trimmed.
// limit < 0: nothing is written, the file is only made to exist. The log is replaced only by a
// complete new copy, in one rename, and never deleted. Where a new file cannot stand in for the log
// (its folder takes no new file, another user's log, a hard link; u_replace_begin), it is trimmed in
// place instead, or left untrimmed when even that fails, with a warning either way, and the text is
// still appended. 0, or ERR_FILE_IO / ERR_CANT_CREATE_FILE / ERR_CANT_WRITE_FILE with a message
// through u_print_hook.
int32_t u_log_to_file(const char *path, const char *text, int32_t limit, int32_t keep);
