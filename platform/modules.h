// The shared objects loaded into this process, for the loaded-module report.
#pragma once

#include <string>
#include <vector>

// The full paths of the loaded shared objects, in load order, each once; the program itself and
// objects with no file (the kernel's vDSO) are left out. False when the list cannot be had.
bool pl_list_modules(std::vector<std::string> &paths);
