// Processes: running a command line or a program, and whether a process id is running.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Runs "/bin/sh -c command" with the caller's standard streams and waits for it. Returns 0 and the
// exit code in *exit_code (128 + signal number for a child killed by a signal), or the errno value
// when the shell could not be started.
int pl_run_shell(const char *command, int *exit_code);
// Starts "/bin/sh -c command" reading what is written to *stream, with the caller's standard output
// and error; *pid receives its id for pl_wait_process. 0, or the errno value when it cannot start
// (ENOMEM: memory ran out, and nothing was started).
int pl_run_shell_fed(const char *command, FILE **stream, int *pid);
// Waits for a process started by pl_run_shell_fed (its stream closed first) to end; its exit code
// as pl_run_shell gives it.
int pl_wait_process(int pid);
// Starts argv[0] (looked up in PATH when it has no slash) with these arguments; when wait is true,
// waits and stores the exit code as pl_run_shell does. Returns 0 or the errno value of the start.
int pl_run_program(const std::vector<std::string> &argv, bool wait, int *exit_code);
// Every child runs in a process group of its own and, when the console holds a terminal, holds it while
// it runs (platform/child_group.h): the terminal's Ctrl-C and Ctrl-\ reach it and, passed on, the
// console. Every wait for a child (pl_run_shell, pl_wait_process, pl_run_program with wait) waits as
// long as the child runs, and, when a signal cut it short, as long as anything of its group runs
// still; it ends them all at the fatal break (the second Ctrl-C counted while it waits, or the
// session's end): SIGTERM to the child's group and to what its processes started elsewhere, SIGKILL to
// what is left after a short grace. Whether the last wait ended anything so:
bool pl_child_ended_at_break();
// Ends a child started by pl_run_shell_fed (its stream closed first) as the fatal break ends one,
// and reaps it; its exit code as pl_run_shell gives it. pl_child_ended_at_break says whether anything
// of it was left to end.
int pl_end_child(int pid);
// Ends at once (SIGKILL) the groups of every child being waited for: the forced end's, which cannot
// wait for the main thread.
void pl_end_children_now();
// Whether a process of that id exists (possibly another user's); false for ids not above 0.
bool pl_process_exists(int pid);
// This process's id.
int pl_process_id();
// Splits a command line into words at blanks and tabs; double quotes group words and are removed.
std::vector<std::string> pl_split_command_line(const char *line);
