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

// What /proc says of a process: its state letter, parent, group, session and start (clock ticks
// after boot); `found` false once it is gone.
struct ProcStat {
    bool found = false;
    char state = 0;
    long parent = 0, group = 0, session = 0;
    unsigned long long start = 0;
};

ProcStat proc_stat(pid_t pid);

// Every process /proc lists now.
std::vector<pid_t> every_process();

// Whether the process group `group` has processes and every one of them is stopped. A Ctrl-Z reaches
// a job's processes at once, but each stops only when it next runs: a shell above that saw its child
// stop may take the terminal back while a grandchild in a read of it still takes what is typed next.
bool group_stopped(pid_t group);

}  // namespace proc_wait
