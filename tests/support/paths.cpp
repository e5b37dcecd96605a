// Paths baked in by the build.
#include "support/paths.h"

namespace testpaths {
std::string tinkra_exe() { return TINKRA_EXE; }
std::string source_dir() { return TINKRA_SOURCE_DIR; }
std::string binary_dir() { return TINKRA_BINARY_DIR; }
}  // namespace testpaths
