// Running a call in a child process whose files may not grow past a size, as under a quota or
// `ulimit -f`: a write past it fails (EFBIG) instead of ending the process.
#pragma once

#include <cstdint>
#include <functional>

#include "support/child_run.h"

namespace size_limit {

// Runs call in a forked child with its file-size limit at bytes; the value call returned, or
// INT32_MIN when the child did not report one.
inline int32_t run(rlim_t bytes, const std::function<int32_t()> &call)
{
    return child_run::run([bytes] { return child_run::limit_file_size(bytes); }, call);
}

}  // namespace size_limit
