// The leak checker's options for a console whose memory is refused on purpose, with the C library's
// own leaks left out: the C library's setenv keeps every text it made reachable only through a tree of
// its own, and a node of that tree refused leaves one unreachable. That is the C library's, not the
// program's, and no program can free it.
#pragma once

#include <cstdlib>
#include <string>

#include "support/scratch.h"

namespace libc_leaks {

// LSAN_OPTIONS as the environment has them, with a suppressions file (written in `dir`) added.
inline std::string lsan_options(const std::string &dir)
{
    const std::string file = dir + "/libc_leaks.supp";
    scratch::write_file(file, "leak:__add_to_environ\n");
    const char *options = std::getenv("LSAN_OPTIONS");
    return std::string(options != nullptr && options[0] != '\0' ? std::string(options) + ":" : "") +
           "suppressions=" + file;
}

}  // namespace libc_leaks
