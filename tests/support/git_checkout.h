// A git checkout of some of the source tree's tracked files, made in a test's own folder, and what
// `git status` says of it: for the tests of what the shipped scripts and roads leave in a checkout.
#pragma once

#include <string>

namespace git_checkout {

// A command's standard output; *status is its wait status (-1 when it could not start).
std::string command_output(const std::string &command, int *status);
// path in single quotes, for a shell command line (a path without a single quote).
std::string quoted(const std::string &path);
// Copies the source tree's tracked files that pathspecs (git's, quoted as the shell wants them)
// select into folder, keeping their paths and modes. False when the source tree is not a git checkout
// or nothing was selected.
bool copy_tracked(const std::string &pathspecs, const std::string &folder);
// Makes folder a git repository holding everything in it, committed. False on failure.
bool commit_all(const std::string &folder);
// `git status --porcelain --untracked-files=all` of the checkout, with the ignored files when asked.
std::string status(const std::string &folder, bool ignored = false);

}  // namespace git_checkout
