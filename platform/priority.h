// The scheduling priority of the whole process (its nice value), as a library call that may change
// it is bracketed by reading it first and setting it back after.
#pragma once

// The process's nice value now.
int pl_process_priority();
// Sets it; false when the system refuses (errno tells why).
bool pl_set_process_priority(int priority);
