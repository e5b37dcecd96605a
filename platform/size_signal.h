// A file-size limit (a shell's `ulimit -f`) as a failed write: SIGXFSZ ignored, so that a write past
// the limit fails with EFBIG (and is named, the old file kept) instead of ending the process.
#pragma once

// Ignores SIGXFSZ for the rest of the process; the programs it starts get the default back
// (pl_run_shell, pl_run_program, the pager). False when the system refused.
bool pl_file_size_signal_ignore();
