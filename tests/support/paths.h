// Where the tests find the program under test and the source tree.
#pragma once

#include <string>

namespace testpaths {
std::string tinkra_exe();   // the built console program
std::string source_dir();   // the top of the source tree
std::string binary_dir();   // the top of the build tree
}  // namespace testpaths
