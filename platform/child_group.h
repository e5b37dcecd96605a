// A child's process group of its own, as a shell gives a command: the console's terminal handed to it
// while it runs and taken back after, a stop (Ctrl-Z) passed on to the console, and a listener in the
// group that passes the terminal's Ctrl-C and Ctrl-\ on to the console, which no longer gets them.
#pragma once

#include <termios.h>

#include <vector>

// One child's group. The child is its group's leader: the group's id is the child's.
struct PlChildGroup {
    int pgid = -1;
    int terminal = -1;          // the controlling terminal, when it is handed to the group (-1: not)
    bool modes_kept = false;    // the terminal's modes as the console had them, put back after a
    termios modes{};            // child that was cut short (a pager killed in raw mode)
    int listener = -1;          // the listener's process id, while it is in the group (-1: it is not)
};

// Before the child starts: the terminal the child is to get, when the console has one and holds it
// (its group in the terminal's foreground); -1 when there is none to hand over. The spawn hands it
// to the child's group in the child itself, before the command starts.
int pl_child_group_terminal(PlChildGroup *group);
// The terminal found is not handed over after all (the spawn with it failed): the console keeps it.
void pl_child_group_keep_terminal(PlChildGroup *group);
// The child has started as its group's leader (with the terminal, when one was found): the listener
// joins its group. It is the session's one listener, a process forked from the console at the first
// child that gets the terminal and moved from group to group. Without a terminal handed over the
// console still hears its own Ctrl-Cs, and the group needs none.
void pl_child_group_started(PlChildGroup *group, int pid);
// The child has stopped, by `stop_signal`. At a stop from the terminal (Ctrl-Z, or a read of the
// terminal the child does not hold) the console takes its terminal back and stops as the child did,
// as the two did when they shared a group; once it goes on (at once where nothing can stop it) the
// child gets the terminal, when the console holds it then (also one that started without it, the
// console being in the background then), and goes on too. A child stopped by SIGSTOP is left as it is.
void pl_child_group_stopped(PlChildGroup *group, int stop_signal);
// Every process of the group that has not ended (the listener aside), and every process they started
// that has left the group: what ending the child must end.
std::vector<int> pl_child_group_processes(const PlChildGroup *group);
// Whether a process of the group has not ended, the listener aside.
bool pl_child_group_runs(const PlChildGroup *group);
// The listener leaves the group (before the group is signalled: it serves the next child too).
void pl_child_group_release_listener(PlChildGroup *group);
// The child and its group are done: the listener ends, the terminal comes back to the console (with
// its modes as they were when the child was cut short) and nothing of the group is kept.
void pl_child_group_finish(PlChildGroup *group, bool cut_short);
