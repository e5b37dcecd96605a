// A copy of the demo folder running one of its scenarios with the clock sped up.
#include "support/demo_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "support/paths.h"

// Builds a private demo folder per test, with a rescaled scenario in it, and runs the console
// there as a process. The member text holds the scenario without top_. The constructor and replace
// put top_ back in front whenever they write the file, so replace and setting never search it. The
// folder lookups read the same directory that options hands the console as TMPDIR.
DemoCopy::DemoCopy(const std::string &name, double speed, const std::string &top, const std::string &extra)
    : top_(top)
{
    namespace fs = std::filesystem;
    const std::string demo = testpaths::source_dir() + "/demo";
    fs::copy(demo, dir.path(), fs::copy_options::recursive);
    // The copy is already the demo's working folder, where the tests look for what the instrument
    // wrote: a scenario's own working copy of it is not made.
    text = std::regex_replace(scratch::read_file(demo + "/" + name), std::regex("time_scale = [0-9.]+"),
                              "time_scale = " + std::to_string(speed));
    text = std::regex_replace(text, std::regex("\nconfig_copy = true"), "\nconfig_copy = false") + extra;
    // For "scenarios/dim.toml" this gives scenarios/world.toml inside the copy, so relative paths
    // still start from the same folder.
    scenario = ((fs::path(dir.path()) / name).parent_path() / "world.toml").string();
    scratch::write_file(scenario, top_ + text);
}

void DemoCopy::replace(const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records the failure but lets execution continue, and text.replace at npos would
    // throw.
    if (at == std::string::npos)
        return;
    text.replace(at, from.size(), to);
    scratch::write_file(scenario, top_ + text);
}

console_harness::RunOptions DemoCopy::options() const
{
    console_harness::RunOptions o;
    o.cwd = dir.path();
    // An empty value unsets the variable, so settings in the tester's own environment do not reach
    // the console.
    o.env = {{"WX_SIM", scenario}, {"WX_CONFIG_DIR", ""}, {"WX_RAMPS_DIR", dir / "ramps"},
             {"WX_INSTALL_DIR", dir.path()}, {"KEEP_RAMPS_LOADED_IN_INSTR", ""}, {"TMPDIR", dir.path()}};
    return o;
}

console_harness::RunResult DemoCopy::run_result(const std::string &input) const
{
    console_harness::RunOptions o = options();
    o.timeout_ms = timeout_ms;
    return console_harness::run_piped({}, input, o);
}

std::string DemoCopy::line_of(int pid, const std::string &com) const
{
    // The world's folder in the copy's TMPDIR: "tinkra_sim_<process id>_XXXXXX".
    const std::string prefix = "tinkra_sim_" + std::to_string(pid) + "_";
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path(), ec)) {
        // The prefix ends in an underscore, so process 12 does not match the folder of process
        // 123.
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return (entry.path() / com).string();
    }
    return "";
}

std::vector<std::string> DemoCopy::world_folders() const
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path(), ec))
        if (entry.path().filename().string().rfind("tinkra_sim_", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

double DemoCopy::setting(const std::string &after, const std::string &name) const
{
    size_t at = text.find(after);
    std::smatch m;
    // When the after line is missing the search covers the whole text. The pattern needs a
    // preceding newline, so a setting on the very first line is not found.
    std::string rest = text.substr(at == std::string::npos ? 0 : at);
    EXPECT_TRUE(std::regex_search(rest, m, std::regex("\n" + name + " = ([-0-9.e]+)"))) << name;
    return m.empty() ? NAN : std::stod(m[1]);
}
