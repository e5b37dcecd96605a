// Every road of the README, typed as written: each indented block that shows "Tinkra> " lines is
// one session, started as the block's "./run.sh" line says (its WX_SIM, else the default demo), in a
// git checkout of the shipped demo folder made in the test's own temporary folder, which is also its
// temporary folder ($TMPDIR). The session runs without an error, ends with the status every session
// ends with (1), and leaves the checkout as it was: `git status` shows nothing, and of the files it
// ignores there are only those the road writes by name and the live display's picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/git_checkout.h"
#include "support/paths.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct Road {
    std::string name;       // r<line of the block>_<scenario stem>
    int line = 0;           // the block's first line in README.md
    std::string scenario;   // WX_SIM as the block's run line sets it
    std::string input;      // the typed lines
};

void PrintTo(const Road &r, std::ostream *os)
{
    *os << "README.md:" << r.line << " (" << r.scenario << ")";
}

// The blocks of the README (lines indented four spaces, between other lines) that show typed lines.
std::vector<Road> read_roads()
{
    std::vector<Road> roads;
    std::istringstream text(scratch::read_file(testpaths::source_dir() + "/README.md"));
    const std::regex run(R"(^(WX_SIM=(\S+) +)?\./run\.sh *(#.*)?$)");
    std::string line;
    int number = 0;
    Road road;
    bool typed = false, in_block = false;
    auto close = [&] {
        if (in_block && typed) {
            road.name = "r" + std::to_string(road.line) + "_" +
                        std::regex_replace(fs::path(road.scenario).stem().string(), std::regex("[^A-Za-z0-9]"), "_");
            roads.push_back(road);
        }
        road = Road{};
        typed = in_block = false;
    };
    while (std::getline(text, line)) {
        ++number;
        if (line.rfind("    ", 0) != 0) {
            if (!line.empty())
                close();
            continue;
        }
        if (!in_block) {
            in_block = true;
            road.line = number;
            road.scenario = "demo/scenario.toml";
        }
        const std::string code = line.substr(4);
        std::smatch m;
        if (code.rfind("Tinkra> ", 0) == 0) {
            road.input += code.substr(8) + "\n";
            typed = true;
        } else if (std::regex_match(code, m, run) && m[2].matched) {
            road.scenario = m[2];
        }
    }
    close();
    return roads;
}

// The files a road's `write` lines name.
std::set<std::string> written_by(const Road &road)
{
    std::set<std::string> names;
    const std::regex write(R"re((^|\n)write [^\n"]*"([^"\n]+)")re");
    for (std::sregex_iterator m(road.input.begin(), road.input.end(), write), end; m != end; ++m)
        names.insert((*m)[2]);
    return names;
}

// What `git status` shows of the ignored files a road may leave: the files it writes and the live
// display's picture, each that is there.
std::string left_by(const Road &road, const std::string &checkout)
{
    std::set<std::string> names = written_by(road);
    names.insert("tinkra_live.png");
    std::string shown;
    for (const std::string &name : names)
        if (fs::exists(fs::path(checkout) / name))
            shown += "!! " + name + "\n";
    return shown;
}

class ReadmeRoad : public ::testing::TestWithParam<Road> {};

TEST_P(ReadmeRoad, RunsAsWrittenAndLeavesTheCheckoutClean)
{
    const Road &road = GetParam();
    // A road writes in its working folder: a fixed name elsewhere (in /tmp) would be one file for
    // every user of the machine, and this test would write outside its own folder.
    for (const std::string &name : written_by(road))
        ASSERT_TRUE(name.find('/') == std::string::npos) << "the road writes " << name;
    // The checkout and the temporary folder, both inside the test's own folder.
    scratch::Dir own;
    const std::string clone = own / "checkout", temp = own / "tmp";
    fs::create_directories(clone);
    fs::create_directories(temp);
    // The tracked files of the demo folder and of the top, as a fresh clone has them.
    if (!git_checkout::copy_tracked("demo ':(glob)*'", clone))
        GTEST_SKIP() << "the source tree is not a git checkout";
    ASSERT_TRUE(git_checkout::commit_all(clone)) << "git could not commit the checkout";

    console_harness::RunOptions o;
    o.cwd = clone;
    o.env = {{"WX_SIM", road.scenario}, {"WX_CONFIG_DIR", ""}, {"WX_RAMPS_DIR", ""}, {"WX_LIVE_PNG", ""},
             {"KEEP_RAMPS_LOADED_IN_INSTR", ""}, {"TMPDIR", temp}};
    o.timeout_ms = 240000;   // only catches a hang: the slowest road (a stage homing at the demo's speed) takes seconds
    console_harness::RunResult r = console_harness::run_piped({}, road.input, o);
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("^---"), std::string::npos) << "a line the console could not read:\n" << r.out;
    EXPECT_EQ(r.err.find("Simulator:"), std::string::npos) << r.err;
    EXPECT_EQ(git_checkout::status(clone), "");
    EXPECT_EQ(git_checkout::status(clone, true), left_by(road, clone));
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeRoad, ::testing::ValuesIn(read_roads()),
                         [](const ::testing::TestParamInfo<Road> &info) { return info.param.name; });

}  // namespace
