// Size-limited log files: appending, trimming to a line start, and the failure paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "core/err.h"
#include "core/log_file.h"
#include "platform/break_signal.h"
#include "support/child_run.h"
#include "support/scratch.h"
#include "support/stalled_fifo.h"

namespace {

// Lowers the limit on open descriptors so that only `spare` more can be opened, until destroyed.
class FileLimit {
public:
    explicit FileLimit(int spare)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int next = dup(0);   // the lowest free descriptor
        close(next);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(next + spare);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    FileLimit(const FileLimit &) = delete;
    FileLimit &operator=(const FileLimit &) = delete;

private:
    rlimit saved_{};
};

// Lines "line NNNN\n" (10 bytes each), or with CR LF ends (11 bytes).
std::string lines(int count, const char *end = "\n")
{
    std::string s;
    char buf[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "line %04d%s", i, end);
        s += buf;
    }
    return s;
}

size_t files_in(const std::string &dir)
{
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{});
}

}  // namespace

TEST(LogToFile, CreatesAndAppends)
{
    scratch::Dir dir;
    std::string log = dir / "a.log";
    EXPECT_EQ(u_log_to_file(log.c_str(), "one\n", 1000, 600), 0);
    EXPECT_EQ(u_log_to_file(log.c_str(), "two", 1000, 600), 0);
    EXPECT_EQ(scratch::read_file(log), "one\ntwo");
}

TEST(LogToFile, PastItsLimitKeepsTheLastPartFromALineStart)
{
    for (const char *end : {"\n", "\r\n"}) {
        scratch::Dir dir;
        std::string log = dir / "trim.log";
        std::string old = lines(120, end);   // 1200 or 1320 bytes
        scratch::write_file(log, old);
        ASSERT_EQ(u_log_to_file(log.c_str(), "new\n", 1000, 600), 0);
        std::string now = scratch::read_file(log);
        ASSERT_GE(now.size(), 4u);
        EXPECT_EQ(now.substr(now.size() - 4), "new\n");
        std::string kept = now.substr(0, now.size() - 4);
        // The kept part is a tail of the old log that starts at a line start, at or after the
        // first byte that had to go, and holds no more than keep bytes.
        size_t drop = old.size() - 600;
        ASSERT_LE(kept.size(), 600u);
        size_t start = old.size() - kept.size();
        EXPECT_EQ(old.substr(start), kept);
        EXPECT_GE(start, drop);
        EXPECT_EQ(old[start - 1], '\n');
        // ... and the first such line start: nothing more than needed was dropped.
        EXPECT_EQ(old.find('\n', drop - 1) + 1, start);
        EXPECT_EQ(files_in(dir.path()), 1u) << "the temporary file was not cleaned up";
    }
}

TEST(LogToFile, BelowItsLimitOnlyAppends)
{
    scratch::Dir dir;
    std::string log = dir / "small.log";
    std::string old = lines(90);   // 900 bytes
    scratch::write_file(log, old);
    ASSERT_EQ(u_log_to_file(log.c_str(), "x\n", 1000, 600), 0);
    EXPECT_EQ(scratch::read_file(log), old + "x\n");
}

TEST(LogToFile, LimitZeroNeverTrimsAndNegativeWritesNothing)
{
    scratch::Dir dir;
    std::string log = dir / "z.log";
    std::string old = lines(300);
    scratch::write_file(log, old);
    ASSERT_EQ(u_log_to_file(log.c_str(), "x\n", 0, 10), 0);
    EXPECT_EQ(scratch::read_file(log), old + "x\n");

    ASSERT_EQ(u_log_to_file(log.c_str(), "y\n", -1, 10), 0);
    EXPECT_EQ(scratch::read_file(log), old + "x\n");

    std::string fresh = dir / "fresh.log";
    ASSERT_EQ(u_log_to_file(fresh.c_str(), "y\n", -1, 10), 0);
    EXPECT_TRUE(std::filesystem::exists(fresh)) << "a negative limit still makes the file exist";
    EXPECT_EQ(scratch::read_file(fresh), "");
}

TEST(LogToFile, KeepZeroOrNotBelowTheSizeOnlyAppends)
{
    scratch::Dir dir;
    std::string log = dir / "k.log";
    std::string old = lines(120);
    scratch::write_file(log, old);
    ASSERT_EQ(u_log_to_file(log.c_str(), "a", 1000, 0), 0);
    ASSERT_EQ(u_log_to_file(log.c_str(), "b", 1000, 5000), 0);
    EXPECT_EQ(scratch::read_file(log), old + "ab");
}

TEST(LogToFile, ALastLineTooLongToKeepLeavesOnlyTheNewText)
{
    scratch::Dir dir;
    std::string log = dir / "long.log";
    scratch::write_file(log, "short\n" + std::string(2000, 'x'));
    ASSERT_EQ(u_log_to_file(log.c_str(), "new\n", 1000, 600), 0);
    EXPECT_EQ(scratch::read_file(log), "new\n");
}

TEST(LogToFile, KeepsTheLogsPermissions)
{
    scratch::Dir dir;
    std::string log = dir / "perm.log";
    scratch::write_file(log, lines(120));
    ASSERT_EQ(chmod(log.c_str(), 0640), 0);
    ASSERT_EQ(u_log_to_file(log.c_str(), "x\n", 1000, 600), 0);
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(LogToFile, AnUnopenableLogIsReportedAndNotDeleted)
{
    scratch::Dir dir;
    std::string log = dir / "ro.log";
    scratch::write_file(log, "precious\n");
    scratch::CapturePrint print;
    {
        // No descriptor left for the log: a limit that binds root as well as anyone.
        FileLimit limit(0);
        EXPECT_EQ(u_log_to_file(log.c_str(), "x\n", 0, 0), ERR_FILE_IO);
    }
    EXPECT_EQ(print.text(), "u_log_to_file: error accessing file '" + log + "'\n");
    EXPECT_EQ(scratch::read_file(log), "precious\n");
}

TEST(LogToFile, ALogThatIsAFolderIsReportedAndLeftAlone)
{
    scratch::Dir dir;
    std::string log = dir / "folder.log";
    std::filesystem::create_directory(log);
    scratch::write_file(log + "/inside", "data");
    scratch::CapturePrint print;
    EXPECT_EQ(u_log_to_file(log.c_str(), "x\n", 1000, 600), ERR_FILE_IO);
    EXPECT_EQ(print.text(), "u_log_to_file: error accessing file '" + log + "'\n");
    EXPECT_EQ(scratch::read_file(log + "/inside"), "data");
}

TEST(LogToFile, NoRoomForTheTemporaryFileLeavesTheLogAsItWas)
{
    scratch::Dir dir;
    std::string sub = dir / "full";
    std::filesystem::create_directory(sub);
    std::string log = sub + "/x.log";
    std::string old = lines(120);
    scratch::write_file(log, old);
    scratch::CapturePrint print;
    {
        // One descriptor for the log and none for its temporary file, for root as for anyone.
        FileLimit limit(1);
        EXPECT_EQ(u_log_to_file(log.c_str(), "x\n", 1000, 600), ERR_CANT_CREATE_FILE);
    }
    EXPECT_EQ(scratch::read_file(log), old);
    EXPECT_NE(print.text().find("u_log_to_file: cannot create temp file '"), std::string::npos);
}

// A log that no new file can stand in for (its folder takes no new file, it has a second name, its
// name leaves no room for a temporary one beside it) is trimmed in place, with a warning, to what a
// trim by a new file gives; the write goes on and the same file, with its names, holds it.
// A log named for one of the process's descriptors (as /dev/stdout is) past its limit: the text is
// appended where the descriptor stands and nothing is trimmed, since the file behind it is the
// session's own output.
TEST(LogToFile, ALogNamedForTheSessionsOwnOutputIsAppendedToAndNeverTrimmed)
{
    scratch::Dir dir;
    const std::string old = lines(120);
    const std::string file = dir / "session.out";
    scratch::write_file(file, old);
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string link = dir / "log";
    ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link.c_str()), 0);
    EXPECT_EQ(u_log_to_file(link.c_str(), "new\n", 1000, 600), 0);
    close(fd);
    EXPECT_TRUE(scratch::read_file(file) == old + "new\n");
}

TEST(LogToFile, ALogNoNewFileCanStandInForIsTrimmedInPlace)
{
    scratch::Dir dir;
    const std::string old = lines(120);
    // What a trim gives where a new file can take the log's place.
    const std::string plain = dir / "plain.log";
    scratch::write_file(plain, old);
    ASSERT_EQ(u_log_to_file(plain.c_str(), "new\n", 1000, 600), 0);
    const std::string trimmed = scratch::read_file(plain);
    ASSERT_LT(trimmed.size(), 700u);

    const std::string folder = dir / "logs";
    const struct {
        const char *what;
        std::string name;
        std::function<void()> arrange;
        std::function<bool()> child_setup;
    } cases[] = {
        {"a folder that takes no new file", "x.log", [&] { chmod(folder.c_str(), 0555); },
         child_run::obey_permissions},
        {"a second name", "x.log", [&] { std::filesystem::create_hard_link(folder + "/x.log", folder + "/y.log"); },
         [] { return true; }},
        {"a name too long for a temporary file", std::string(251, 'l') + ".log", [] {}, [] { return true; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directory(folder);
        const std::string log = folder + "/" + c.name;
        scratch::write_file(log, old);
        struct stat before {};
        ASSERT_EQ(stat(log.c_str(), &before), 0);
        c.arrange();
        const std::string warning = "u_log_to_file: log '" + log + "' trimmed in place: no new file can take its place\n";
        const int32_t status = child_run::run(c.child_setup, [&] {
            scratch::CapturePrint print;
            const int32_t s = u_log_to_file(log.c_str(), "new\n", 1000, 600);
            return print.text() == warning ? s : -7777;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(scratch::read_file(log), trimmed);
        struct stat after {};
        ASSERT_EQ(stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "trimmed in place";
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(scratch::read_file(entry.path()), trimmed) << entry.path() << ": every name holds the log";
        chmod(folder.c_str(), 0755);
        std::filesystem::remove_all(folder);
    }
}

// A log that is a FIFO whose reader stopped reading with its pipe full, named by its own name or
// through one of the process's descriptors: the append waits on that reader as every held write
// does, and the session's end (its stop of the held writes, whether it comes before the append or
// while it waits) ends it: the log is said not written and the call returns. Before, the append
// waited outside any hold, for ever.
TEST(LogToFile, AnAppendIntoAReaderThatDoesNotReadEndsWhenTheSessionEnds)
{
    for (const bool through_descriptor : {false, true}) {
        SCOPED_TRACE(through_descriptor ? "through a descriptor" : "by its name");
        scratch::Dir dir;
        StalledReader reader(dir / "log.fifo");
        ASSERT_TRUE(reader.opened());
        // Its pipe filled to the last byte: the next byte written waits.
        const int filler = open((dir / "log.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler, 0);
        const std::string page(4096, 'x');
        while (write(filler, page.data(), page.size()) > 0 || write(filler, page.data(), 1) > 0) {
        }
        close(filler);
        ASSERT_TRUE(reader.full());
        const int32_t said = child_run::run([] { return true; }, [&]() -> int32_t {
            alarm(120);   // only a hang reaches it
            std::string log = dir / "log.fifo";
            if (through_descriptor) {
                const int fd = open(log.c_str(), O_WRONLY | O_CLOEXEC);
                log = dir / "fd";
                if (fd < 0 || symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), log.c_str()) != 0)
                    return -2;
            }
            scratch::CapturePrint print;
            std::thread end([] { pl_break_hold_stop_every(); });
            const int32_t status = u_log_to_file(log.c_str(), "a line the reader never takes\n", 0, 0);
            end.join();
            if (print.text() != "u_log_to_file: error writing file '" + log + "'\n")
                return -3;
            return status;
        });
        EXPECT_EQ(said, ERR_FILE_IO);
    }
}
