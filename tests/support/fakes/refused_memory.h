// A test program whose memory can run out on purpose: while refusing, operator new throws
// std::bad_alloc on every thread but the one that asked (the test's own, which goes on checking), as
// when the process's memory has run out under the simulated devices' threads.
#pragma once

namespace refused_memory {

// From the test's own thread: refuse (true) or give (false) the other threads' memory.
void refuse_other_threads(bool refuse);

}  // namespace refused_memory
