// Where the tests find the program under test and the source tree.
#pragma once

#include <string>

namespace testpaths {
std::string tinkra_exe();   // the built console program
std::string source_dir();   // the top of the source tree
std::string binary_dir();   // the top of the build tree
// Links (or copies) the console and the CAN bridge library it needs at start into folder: a console
// that finds its libraries only beside itself, for tests that take a library away. False on failure.
bool console_alone(const std::string &folder);
}  // namespace testpaths
