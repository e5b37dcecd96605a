// The console's own output at the session's end, written through the held-write helper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "basic/held_write.h"
#include "platform/break_signal.h"
#include "support/bic_fixture.h"
#include "support/child_run.h"

namespace {

class HeldOutput : public BicFixture {};

// Where the descriptor leads ("/dev/null", "pipe:[...]").
std::string output_target(int fd)
{
    char target[64] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return readlink(link.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

}  // namespace

// An output that still took bytes when the session's end stopped the held writes (so it was kept)
// and whose reader stops reading a moment later: the next held write into it fails at once, and the
// helper then drops the output. From then on it leads nowhere: what the end writes there later, and
// the session's last flush outside any hold, go into nothing and wait on no reader.
TEST_F(HeldOutput, AnOutputThatFailsAsTheSessionEndsIsDropped)
{
    EXPECT_EQ(child_run::run([] { return pl_break_install(); },
                             [] {
                                 int ends[2];
                                 if (pipe(ends) != 0)
                                     return 1;
                                 bic->out.stream = fdopen(ends[1], "w");
                                 if (bic->out.stream == nullptr)
                                     return 1;
                                 HeldText(&bic->out, "taken\n", OnStop::Say);   // known as the output
                                 pl_break_hold_stop_every();   // the end: the pipe still takes bytes
                                 if (output_target(ends[1]) == "/dev/null")
                                     return 2;
                                 // The reader stops reading: the pipe fills up.
                                 fcntl(ends[1], F_SETFL, O_NONBLOCK);
                                 const std::string block(4096, 'x');
                                 while (write(ends[1], block.data(), block.size()) > 0) {
                                 }
                                 fcntl(ends[1], F_SETFL, 0);
                                 HeldText(&bic->out, "stopped\n", OnStop::Say);
                                 if (output_target(ends[1]) != "/dev/null")
                                     return 3;   // kept: a write outside a hold would wait on the reader
                                 std::fputs("the last flush\n", bic->out.stream);
                                 return std::fflush(bic->out.stream) == 0 ? 0 : 4;
                             }),
              0);
}
