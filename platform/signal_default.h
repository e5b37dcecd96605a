// Ending the process by a signal's own default action, as if this process had never handled it.
#pragma once

// Puts signo back at its default action, unblocks it on this thread and raises it: the process ends
// as the signal alone would have ended it (the parent sees that signal). Should the signal be held
// somewhere still, the process exits with 128 + signo. Never returns.
[[noreturn]] void pl_end_by_signal(int signo);
