// The processes below a process, found by parent link in /proc, and whether a process runs: what the
// console must end with a program it started, wherever that program's own programs have gone (their
// own process group or session, or to the console once their parent died). Takes no memory: the
// lists are records of fixed room, so the forced end can use them as well as the main thread.
#pragma once

#include <cstddef>

// A list of process ids, of fixed room: ids past it are not kept (more processes than that below
// one program is not a case the console meets).
constexpr size_t kPlPidsRoom = 1024;
struct PlPids {
    size_t count = 0;
    int ids[kPlPidsRoom];
};

// Whether the list holds the id.
bool pl_pids_has(const PlPids *list, int pid);
// Adds the id unless the list holds it already (or is full).
void pl_pids_add(PlPids *list, int pid);
// The children of the process, every one of its threads' (as the kernel links them, zombies too),
// added to `into`.
void pl_children_of(int pid, PlPids *into);
// This process's own children, those of its main thread: the programs it started there, and every
// process it took over (a process whose parent died goes to the main thread of the one that reaps
// it). Nothing is read when it has no child at all, for a call made at every start of a program.
void pl_own_children(PlPids *into);
// Adds the children of each process of the list, and theirs, to the list itself.
void pl_add_descendants(PlPids *family);
// Whether the process runs: it exists and has not ended (a zombie has ended).
bool pl_process_runs(int pid);
