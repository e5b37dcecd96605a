// The console as the reaper of its descendants: a program that one of its children started and left
// (its parent gone, as a shell killed by Ctrl-C leaves a program that ignores it) becomes the
// console's child, not init's, so that ending the child still finds it; and whatever of that kind ends
// is reaped by a thread of its own, at once (one orphaned while the program the console waits for
// runs on, from the moment that program has run a while: pl_reaper_watch). That
// thread never takes the exit status of a child that another part of the console started and waits
// for (platform/process.cpp): each start says so. A program that leaves nothing behind, the common
// case, never wakes it.
#pragma once

// Makes this process the reaper of its descendants (PR_SET_CHILD_SUBREAPER) and starts the thread
// that reaps what it is given. False, and nothing changed, when the thread cannot start (the process's
// orphans go to init then, as before).
bool pl_reaper_install();

// A child is about to start whose exit status its starter takes: the reaper leaves every child alone
// until pl_reaper_start_end says which one it was (-1: none started), and that one for good (its
// starter reaps it). False when no more children can be kept so (nothing may start).
bool pl_reaper_start_begin();
void pl_reaper_start_end(int pid);
// The starter has reaped its child: the reaper may go on with others.
void pl_reaper_reaped(int pid);
// A child has run a while: the reaper watches the console's children until it ends, so that what the
// child leaves meanwhile (a program whose parent ended before it) is reaped as it ends, not once the
// child has been reaped.
void pl_reaper_watch();
