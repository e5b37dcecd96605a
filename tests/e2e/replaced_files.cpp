// The console's file writers (save, write data, write grab, write calfile) as a user meets them: a
// write stopped half-way by a file-size limit leaves the file it was to replace byte for byte as it
// was and no temporary file beside it; a file the user may not write is refused with the reason;
// another owner's file keeps its owner; the session's own output named as the file is written on
// where the output stands; a FIFO whose reader leaves fails the write with the reason and the session
// goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "support/child_run.h"
#include "support/demo_copy.h"
#include "support/leaving_reader.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const char kAcquire[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\n";

// A 200-line program as its listing, about 10 KB: the form save writes and load reads.
std::string program_listing()
{
    std::string text;
    for (int line = 10; line <= 2000; line += 10) {
        char row[64];
        std::snprintf(row, sizeof row, "%5d\tprint \"line %04d of the program that is saved\"\n", line, line);
        text += row;
    }
    return text;
}

}  // namespace

TEST(ReplacedFiles, AWriteStoppedHalfWayLeavesTheOldFileWhole)
{
    const std::string listing = program_listing();
    ASSERT_GT(listing.size(), 2u * 4096u);
    const struct {
        const char *writer;
        std::string file;
        std::string old;       // what the file holds before
        std::string input;     // the console's input, ending with the write
        long long limit;       // bytes a file may grow to: less than the new file
        std::string reported;  // what the session says
    } cases[] = {
        {"save", "prog.bas", listing, "load \"prog.bas\"\nsave \"prog.bas\"\n", 4096,
         "Error: Cannot write file 'prog.bas': File too large\n"},
        {"write data", "road.dat", scratch::pattern(4300000), std::string(kAcquire) + "convert\nwrite data \"road.dat\"\n",
         512 * 1024, "Writing data file road.dat\nCannot write road.dat: File too large\nError:\nWexhaven: ERR_CANT_WRITE_FILE\n"},
        {"write grab", "frames.fb", scratch::pattern(1500000), std::string(kAcquire) + "write grab \"frames.fb\"\n",
         512 * 1024, "Writing fb_mat file frames.fb\nCannot write frames.fb: File too large\nError:\nWexhaven: ERR_CANT_WRITE_FILE\n"},
    };
    // The limit set by a parent that ignores SIGXFSZ, and by a shell's `ulimit -f`, which leaves it
    // at its default: the console ignores it itself, and the write fails alike.
    for (const bool signal_default : {false, true})
    for (const auto &c : cases) {
        SCOPED_TRACE(c.writer);
        SCOPED_TRACE(signal_default ? "SIGXFSZ at its default" : "SIGXFSZ ignored");
        DemoCopy demo;
        scratch::write_file(demo.path(c.file), c.old);
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        options.file_size_limit = c.limit;
        std::vector<std::string> args;
        if (signal_default) {
            options.exe = "/usr/bin/env";
            args = {"--default-signal=XFSZ", testpaths::tinkra_exe()};
        }
        const auto r = console_harness::run_piped(args, c.input + "print \"alive\"\n", options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.out, c.reported + "alive\n")) << r.out;
        EXPECT_TRUE(scratch::read_file(demo.path(c.file)) == c.old) << "the old file changed";
        for (const auto &entry : std::filesystem::directory_iterator(demo.dir.path())) {
            EXPECT_FALSE(has(entry.path().filename().string(), ".new")) << entry.path();
            EXPECT_FALSE(has(entry.path().filename().string(), "~tinkra~")) << entry.path();
        }
    }
}

// The session's output goes to a file (or a pipe) and the program is saved to a name for the
// standard output (a link to /proc/self/fd/1, as /dev/stdout is): the
// listing comes where the output stands, between what was printed before and after, and the file
// is neither replaced nor emptied. The calibration writer, a printer and a file channel opened on
// the output do the same.
TEST(ReplacedFiles, TheSessionsOwnOutputNamedAsTheFileIsWrittenOnWhereItStands)
{
    const std::string cal = testpaths::source_dir() + "/tests/config/data/hvt.cal";
    const struct {
        const char *writer;
        std::string input;   // between the first line and the last
        std::string middle;  // what it puts between them; empty: checked by its heading only
    } cases[] = {
        {"save", "10 print 1\n20 print 2\nsave \"stdout\"\n",
         "\t'stdout'   10\tprint 1\n   20\tprint 2\n, 2 lines\n"},
        {"write calfile", "reset 0 \"" + cal + "\"\nwrite calfile \"stdout\"\n", ""},
        {"printer is", "printer is \"stdout\"\nprint 5\nprinter is \"\"\n", "5\n"},
        {"assign", "assign @f to \"fd1\" \"w\"\noutput @f; 7\nassign @f to \"\"\n", "7\n"},
    };
    for (const auto &c : cases) {
        for (bool to_file : {true, false}) {
            SCOPED_TRACE(std::string(c.writer) + (to_file ? ", output to a file" : ", output to a pipe"));
            scratch::Dir dir;
            console_harness::RunOptions options;
            options.cwd = dir.path();
            // The names lead where /dev/stdout and /dev/fd/1 lead, through links of the test's own:
            // a fault that replaced the name would replace a link here, never the machine's devices.
            ASSERT_EQ(symlink("/proc/self/fd/1", (dir / "stdout").c_str()), 0);
            ASSERT_EQ(symlink("/proc/self/fd/1", (dir / "fd1").c_str()), 0);
            std::vector<std::string> args;
            if (to_file) {
                options.exe = "/bin/sh";
                args = {"-c", "exec \"$0\" > session.log", testpaths::tinkra_exe()};
            }
            const auto r = console_harness::run_piped(
                args, "print \"first line\"\n" + c.input + "print \"after\"\nquit\n", options);
            EXPECT_FALSE(r.timed_out);
            const std::string out = to_file ? scratch::read_file(dir / "session.log") : r.out;
            EXPECT_EQ(out.rfind("first line\n", 0), 0u) << out;
            EXPECT_TRUE(out.size() > 6 && out.compare(out.size() - 6, 6, "after\n") == 0) << out;
            if (!c.middle.empty())
                EXPECT_EQ(out, "first line\n" + c.middle + "after\n");
            else
                EXPECT_TRUE(has(out, "\n# Varn System Calibration File\n")) << out;
            std::vector<std::string> names;
            for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            const std::vector<std::string> expected =
                to_file ? std::vector<std::string>{"fd1", "session.log", "stdout"}
                        : std::vector<std::string>{"fd1", "stdout"};
            EXPECT_EQ(names, expected);
        }
    }
}

// As root: a save over another owner's file keeps that owner, group and mode. As an ordinary user: a
// program saved over a read-only file and a calibration written over another user's file in a group
// folder are refused with the reason, and both files stay as they were, with their owners.
TEST(ReplacedFiles, AFileTheUserMayNotWriteIsRefusedAndAnOwnerIsKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the console as a second user";
    constexpr int kUser = 65534;
    scratch::Dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string program = "10 print 1\n";
    // Root saves over a file of nobody's (0640): nobody can still read it.
    scratch::write_file(dir / "users.bas", program);
    ASSERT_EQ(chown((dir / "users.bas").c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod((dir / "users.bas").c_str(), 0640), 0);
    console_harness::RunOptions as_root;
    as_root.cwd = dir.path();
    const auto saved = console_harness::run_piped({}, "load \"users.bas\"\n20 print 2\nsave \"users.bas\"\n", as_root);
    EXPECT_FALSE(saved.timed_out);
    EXPECT_EQ(scratch::read_file(dir / "users.bas"), "   10\tprint 1\n   20\tprint 2\n");
    struct stat st {};
    ASSERT_EQ(stat((dir / "users.bas").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(kUser));
    EXPECT_EQ(st.st_gid, gid_t(kUser));
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A checkout in a folder only its owner may enter (mktemp -d makes one) keeps the console out of
    // the second user's reach: nothing of the road can be seen then.
    const std::string exe = testpaths::tinkra_exe();
    if (child_run::run([] { return child_run::become(kUser, kUser); },
                       [&] { return access(exe.c_str(), X_OK) == 0 ? 1 : 0; }) != 1)
        GTEST_SKIP() << "user " << kUser << " cannot run " << exe << ": its folders are closed to other users";
    const std::string cal = dir / "hvt.cal";
    std::filesystem::copy_file(testpaths::source_dir() + "/tests/config/data/hvt.cal", cal);
    ASSERT_EQ(chmod(cal.c_str(), 0644), 0);
    const std::string calibration = "# a calibration of another user's\n";
    scratch::write_file(dir / "ref.bas", program);
    ASSERT_EQ(chown((dir / "ref.bas").c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod((dir / "ref.bas").c_str(), 0444), 0);
    std::filesystem::create_directory(dir / "group");
    ASSERT_EQ(chmod((dir / "group").c_str(), 0777), 0);
    scratch::write_file(dir / "group/other.cal", calibration);
    ASSERT_EQ(chmod((dir / "group/other.cal").c_str(), 0644), 0);

    console_harness::RunOptions options;
    options.cwd = dir.path();
    options.uid = kUser;
    const auto r = console_harness::run_piped(
        {}, "load \"ref.bas\"\n20 print 2\nsave \"ref.bas\"\nreset 0 \"" + cal +
                "\"\nwrite calfile \"group/other.cal\"\nprint \"alive\"\n",
        options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(has(r.out, "Error: Cannot create file 'ref.bas': Permission denied\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Cannot open \"group/other.cal\": Permission denied\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_CANT_WRITE_FILE\nalive\n")) << r.out;
    EXPECT_EQ(scratch::read_file(dir / "ref.bas"), program);
    EXPECT_EQ(scratch::read_file(dir / "group/other.cal"), calibration);
    ASSERT_EQ(stat((dir / "group/other.cal").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "still the other user's";
}

// A FIFO as the file: `write grab` into one whose reader takes 100 bytes and leaves fails with the
// reason and the next statement runs; `write data` into one whose reader takes everything writes
// there what it writes into a file (a FIFO cannot seek and needs not).
TEST(ReplacedFiles, AFifoAsTheFileIsWrittenAndItsReaderMayLeave)
{
    DemoCopy demo;
    const std::string grab_fifo = demo.path("frames.fifo");
    const std::string data_fifo = demo.path("data.fifo");
    ASSERT_EQ(mkfifo(grab_fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(data_fifo.c_str(), 0600), 0);
    leaving_reader::Reader leaving(grab_fifo);
    ASSERT_TRUE(leaving.opened());
    leaving.start();
    // The data's reader takes all until the writer closes.
    const int data_fd = open(data_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(data_fd, 0);
    std::string through_fifo;
    std::thread data_reader([&] {
        char buf[65536];
        for (;;) {
            pollfd p{data_fd, POLLIN, 0};
            if (poll(&p, 1, -1) < 0)
                continue;
            const ssize_t n = read(data_fd, buf, sizeof buf);
            if (n > 0)
                through_fifo.append(buf, size_t(n));
            else if (n == 0 || errno != EAGAIN)
                break;
        }
    });
    console_harness::RunOptions options = demo.options();
    options.timeout_ms = demo.timeout_ms;
    const auto r = console_harness::run_piped(
        {}, std::string(kAcquire) + "write grab \"frames.fifo\"\nprint \"alive\"\nconvert\nwrite data \"road.dat\"\n" +
                "write data \"data.fifo\"\nprint \"done\"\n",
        options);
    // A console that never opened the FIFO (it ended early) leaves the reader waiting: let it go.
    const int nudge = open(data_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (nudge >= 0)
        close(nudge);
    data_reader.join();
    close(data_fd);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 128 + SIGPIPE) << "ended by the reader's leaving";
    EXPECT_TRUE(has(r.out, "Writing fb_mat file frames.fifo\nCannot write frames.fifo: Broken pipe\nError:\n"
                           "Wexhaven: ERR_CANT_WRITE_FILE\nalive\n"))
        << r.out;
    EXPECT_EQ(leaving.taken(), 100u);
    EXPECT_TRUE(has(r.out, "Writing data file data.fifo\ndone\n")) << r.out;
    const std::string in_file = scratch::read_file(demo.path("road.dat"));
    EXPECT_GT(in_file.size(), 1000u);
    EXPECT_TRUE(through_fifo == in_file) << through_fifo.size() << " bytes through the FIFO, " << in_file.size()
                                         << " in the file";
}
