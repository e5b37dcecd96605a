// ./run.sh started from another folder: the console runs in the caller's folder, with the program's
// name as the caller gave it and the checkout's demo (a relative WX_SIM taken from the caller's folder),
// so a program's files land there and the checkout stays as it was. The script runs from a git
// checkout made in the test's own folder, as a fresh clone has run.sh, tools/ and demo/, whose
// build-release/ holds the console under test and a build file with nothing to do: the test never
// builds, and never installs (its dependency check says the packages are there).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// A checkout as a fresh clone has it (run.sh, tools/ and demo/), in the test's own folder, whose build
// folder holds the console under test and has nothing to build; a caller's folder and a temporary one.
struct Checkout {
    scratch::Dir own;
    std::string clone = own / "checkout", caller = own / "caller", temp = own / "tmp";
    std::string shipped;   // what `git status` shows of it but for the build folder, as made
    bool made = false;

    Checkout()
    {
        fs::create_directories(clone);
        fs::create_directories(caller);
        fs::create_directories(temp);
        if (!git_checkout::copy_tracked("demo tools ':(glob)*'", clone))
            return;
        scratch::write_file(clone + "/tools/deps.sh", "#!/bin/sh\n# The packages are there: a test never installs.\n");
        if (!git_checkout::commit_all(clone))
            return;
        fs::create_directories(clone + "/build-release");
        fs::create_symlink(testpaths::tinkra_exe(), clone + "/build-release/tinkra");
        scratch::write_file(clone + "/build-release/build.ninja", "build tinkra: phony\n");
        shipped = outside_the_build(clone);
        made = true;
    }

    // run.sh (or the script as the caller reaches it) started in the caller's folder with the arguments,
    // the environment's settings of the console's folders cleared.
    console_harness::RunResult run(const std::vector<std::string> &args, const std::string &script = "") const
    {
        console_harness::RunOptions o;
        o.cwd = caller;
        o.exe = script.empty() ? clone + "/run.sh" : script;
        o.env = {{"WX_CONFIG_DIR", ""}, {"WX_RAMPS_DIR", ""}, {"WX_LIVE_PNG", ""}, {"WX_INSTALL_DIR", ""},
                 {"CMAKE_BUILD_PARALLEL_LEVEL", ""}, {"TMPDIR", temp}};
        return console_harness::run_piped(args, "", o);
    }
};

TEST(RunScript, StartsTheConsoleInTheCallersFolderAndLeavesTheCheckoutAsItWas)
{
    const Checkout c;
    if (!c.made)
        GTEST_SKIP() << "the source tree is not a git checkout, or git could not commit it";
    // A scenario named from the caller's folder: the checkout's demo through a link.
    fs::create_directory_symlink(c.clone + "/demo", c.caller + "/scenarios");
    // The script reached through a link to it in a folder of the caller's ("ln -s .../run.sh ~/bin/tinkra").
    fs::create_directories(c.own / "bin");
    const std::string link = c.own / "bin/tinkra";
    fs::create_symlink(c.clone + "/run.sh", link);
    // The demo's calibration is found in the scenario's folder; the data file lands where the caller stands.
    scratch::write_file(c.caller + "/prog.bas",
                        "reset 0 \"dunlin.cal\"\nassign @f to \"mydata.csv\" \"w\"\noutput @f; \"1,2,3\"\n");

    const struct {
        const char *what;
        std::string program;   // as the caller names it
        std::string wx_sim;    // empty: not set
        std::string script;    // as the caller reaches it; empty: the checkout's run.sh
    } rows[] = {
        {"the checkout's demo", "prog.bas", "", ""},
        {"a program named by its whole path", c.caller + "/prog.bas", "", ""},
        {"a scenario named from the caller's folder", "prog.bas", "scenarios/scenario.toml", ""},
        {"a program that is not there", "missing.bas", "", ""},
        {"the script reached through a link", "prog.bas", "", link},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(c.caller + "/mydata.csv");
        const scratch::Env sim("WX_SIM", row.wx_sim.empty() ? std::nullopt : std::optional<std::string>(row.wx_sim));
        const console_harness::RunResult r = c.run({row.program}, row.script);
        EXPECT_FALSE(r.timed_out) << r.out;
        const fs::path program = fs::path(c.caller) / row.program;   // an absolute name stays as it is
        if (fs::exists(program)) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find("Simulator:"), std::string::npos) << r.err;
            EXPECT_EQ(scratch::read_file(c.caller + "/mydata.csv"), "1,2,3\n") << r.out << r.err;
        } else {
            // The console's rule for a program file it cannot open, with the path it tried.
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(r.err.find("Cannot access file '" + program.string() + "'\n"), std::string::npos)
                << r.err;
        }
        EXPECT_EQ(outside_the_build(c.clone), c.shipped);
    }
}

// WX_SIM set empty means real hardware: run.sh leaves it as it is, and the console starts without the
// simulated world (no world gives it a configuration folder or a port).
TEST(RunScript, AnEmptyWxSimStartsTheConsoleWithoutTheSimulator)
{
    const Checkout c;
    if (!c.made)
        GTEST_SKIP() << "the source tree is not a git checkout, or git could not commit it";
    scratch::write_file(c.caller + "/hardware.bas",
                        "!echo \"[${WX_SIM-unset}] [$WX_CONFIG_DIR] [$WX_PORT_COM1]\"\nprint 6 * 7\n");
    const scratch::Env sim("WX_SIM", std::string());
    const console_harness::RunResult r = c.run({"hardware.bas"});
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "[] [] []\n42\n") << r.err;
    EXPECT_EQ(r.err.find("Simulator"), std::string::npos) << r.err;
    EXPECT_EQ(outside_the_build(c.clone), c.shipped);
}

}  // namespace
