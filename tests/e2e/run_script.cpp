// ./run.sh started from another folder: the console runs in the caller's folder, with the program's
// name as the caller gave it and the checkout's demo (a relative WX_SIM taken from the caller's folder),
// so a program's files land there and the checkout stays as it was. The script runs from a git
// checkout made in the test's own folder, as a fresh clone has run.sh, tools/ and demo/, whose
// build-release/ holds the console under test and a build file with nothing to do: the test never
// builds, and never installs (its dependency check says the packages are there).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/console_harness.h"
#include "support/git_checkout.h"
#include "support/paths.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// What `git status` shows of the checkout, its ignored files too, but for the build folder's.
std::string outside_the_build(const std::string &checkout)
{
    std::istringstream lines(git_checkout::status(checkout, true));
    std::string shown;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("!! build-release/", 0) != 0)
            shown += line + "\n";
    return shown;
}

TEST(RunScript, StartsTheConsoleInTheCallersFolderAndLeavesTheCheckoutAsItWas)
{
    scratch::Dir own;
    const std::string clone = own / "checkout", caller = own / "caller", temp = own / "tmp";
    fs::create_directories(clone);
    fs::create_directories(caller);
    fs::create_directories(temp);
    if (!git_checkout::copy_tracked("demo tools ':(glob)*'", clone))
        GTEST_SKIP() << "the source tree is not a git checkout";
    scratch::write_file(clone + "/tools/deps.sh", "#!/bin/sh\n# The packages are there: a test never installs.\n");
    ASSERT_TRUE(git_checkout::commit_all(clone)) << "git could not commit the checkout";
    fs::create_directories(clone + "/build-release");
    fs::create_symlink(testpaths::tinkra_exe(), clone + "/build-release/tinkra");
    scratch::write_file(clone + "/build-release/build.ninja", "build tinkra: phony\n");
    const std::string shipped = outside_the_build(clone);
    // A scenario named from the caller's folder: the checkout's demo through a link.
    fs::create_directory_symlink(clone + "/demo", caller + "/scenarios");
    // The demo's calibration is found in the scenario's folder; the data file lands where the caller stands.
    scratch::write_file(caller + "/prog.bas",
                        "reset 0 \"dunlin.cal\"\nassign @f to \"mydata.csv\" \"w\"\noutput @f; \"1,2,3\"\n");

    const struct {
        const char *what;
        std::string program;   // as the caller names it
        std::string wx_sim;    // empty: not set
    } rows[] = {
        {"the checkout's demo", "prog.bas", ""},
        {"a program named by its whole path", caller + "/prog.bas", ""},
        {"a scenario named from the caller's folder", "prog.bas", "scenarios/scenario.toml"},
        {"a program that is not there", "missing.bas", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(caller + "/mydata.csv");
        console_harness::RunOptions o;
        o.cwd = caller;
        o.exe = clone + "/run.sh";
        o.env = {{"WX_SIM", row.wx_sim}, {"WX_CONFIG_DIR", ""}, {"WX_RAMPS_DIR", ""}, {"WX_LIVE_PNG", ""},
                 {"WX_INSTALL_DIR", ""}, {"CMAKE_BUILD_PARALLEL_LEVEL", ""}, {"TMPDIR", temp}};
        const console_harness::RunResult r = console_harness::run_piped({row.program}, "", o);
        EXPECT_FALSE(r.timed_out) << r.out;
        const fs::path program = fs::path(caller) / row.program;   // an absolute name stays as it is
        if (fs::exists(program)) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find("Simulator:"), std::string::npos) << r.err;
            EXPECT_EQ(scratch::read_file(caller + "/mydata.csv"), "1,2,3\n") << r.out << r.err;
        } else {
            // The console's rule for a program file it cannot open, with the path it tried.
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(r.err.find("Cannot access file '" + program.string() + "'\n"), std::string::npos)
                << r.err;
        }
        EXPECT_EQ(outside_the_build(clone), shipped);
    }
}

}  // namespace
