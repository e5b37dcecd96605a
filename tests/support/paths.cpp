// Paths baked in by the build.
#include "support/paths.h"

#include <filesystem>

namespace testpaths {
// Hands out the paths the build compiles in as macros, and fills a folder with its own console and
// library taken from the build tree's tests/alone.
std::string tinkra_exe() { return TINKRA_EXE; }
std::string source_dir() { return TINKRA_SOURCE_DIR; }
std::string binary_dir() { return TINKRA_BINARY_DIR; }

bool console_alone(const std::string &folder)
{
    namespace fs = std::filesystem;
    for (const char *name : {"tinkra", "libVarnCANopen.so"}) {
        const fs::path from = fs::path(TINKRA_BINARY_DIR) / "tests/alone" / name, to = fs::path(folder) / name;
        std::error_code ec;
        // A hard link cannot cross file systems, so any failure here falls back to a copy.
        fs::create_hard_link(from, to, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        }
        if (ec)
            return false;
    }
    return true;
}
}  // namespace testpaths
