// Size-limited log files: appending, trimming to a line start, and the failure paths.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/err.h"
#include "core/log_file.h"
#include "support/scratch.h"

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
