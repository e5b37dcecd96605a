// What a process's main thread is doing, read from /proc: running, reading its standard input, or
// blocked in another system call, and the files that call waits on (a serial model's line).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace proc_wait {

enum class State {
    Gone,      // no such process (or /proc cannot tell)
    Running,   // on a processor or between system calls
    Input,     // reading its standard input (or polling it): at the prompt, or waiting for a line
    Passing,   // writing, or asking for memory: on its way, not waiting for anything
    Waiting,   // blocked in any other system call: sleeping, polling a line, waiting on a lock
};

struct MainThread {
    State state = State::Gone;
    long call = -1;                   // the system call it is blocked in (-1: running, or gone)
    std::vector<std::string> files;   // Waiting in a read or poll: the files it waits on (real paths);
                                      // Passing in a write: the file written
};

MainThread main_thread(pid_t pid);

// The whole text of a file under /proc ("" when it cannot be read): a process that ends between the
// open and the read fails the read, which the stream library throws for.
std::string proc_text(const std::string &path);

// Bytes typed on the terminal whose master side is `master` that no process has read yet (complete
// lines); -1 when the terminal cannot be asked.
int unread_input(int master);

}  // namespace proc_wait
