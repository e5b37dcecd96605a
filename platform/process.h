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
// Every child runs in the console's own process group, as system() runs it: the terminal's Ctrl-C,
// Ctrl-\ and Ctrl-Z reach the child, the console and whatever started the console together (the
// console does no job control; the shell that started it does). Every wait for a child (pl_run_shell,
// pl_wait_process, pl_run_program with wait) waits as long as the child runs, and, when a signal cut
// it short, as long as anything it left runs still in the console's session (a program that ignores
// the signal, under the shell that died of it, or that shell's job: the console, the reaper of its
// descendants, has taken it over; one that left the session never got the signal, and runs on). It ends them
// all at the fatal break (the second Ctrl-C counted while it waits): SIGTERM to the child and
// everything below it (found by parent link, whatever group or session it went to), SIGKILL to what
// is left after a short grace. At the session's end it sends the SIGTERM and leaves the grace to
// pl_finish_ended_children, once the instrument is off. The terminal's modes the console had are put
// back after a child that was ended or that a signal ended (its own, or its program's: 128 + n).
// Whether the last wait ended anything so:
bool pl_child_ended_at_break();
// Ends a child started by pl_run_shell_fed (its stream closed first) as the fatal break ends one,
// and reaps it (at the session's end: see above); its exit code as pl_run_shell gives it.
// pl_child_ended_at_break says whether anything of it was left to end.
int pl_end_child(int pid);
// The session's end, once the instrument is off: what is left of the children it signalled has the
// rest of its grace, then SIGKILL; they are reaped and the terminal's modes put back.
void pl_finish_ended_children();
// Ends at once (SIGKILL) every child being waited for or ended, and everything below it: the forced
// end's, which cannot wait for the main thread.
void pl_end_children_now();
// Whether a process of that id exists (possibly another user's); false for ids not above 0.
bool pl_process_exists(int pid);
// This process's id.
int pl_process_id();
// Splits a command line into words at blanks and tabs; double quotes group words and are removed.
std::vector<std::string> pl_split_command_line(const char *line);
