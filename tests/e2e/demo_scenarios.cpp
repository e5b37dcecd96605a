// Every scenario shipped under demo/ powers on with its own calibration file and powers off without
// an error, or says at the top of its first comment that it does not power on and what it is for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct Scenario {
    std::string name;   // relative to demo/
};

void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

std::vector<Scenario> shipped()
{
    std::vector<Scenario> found;
    const fs::path demo = testpaths::source_dir() + "/demo";
    for (const auto &entry : fs::recursive_directory_iterator(demo))
        if (entry.is_regular_file() && entry.path().extension() == ".toml")
            found.push_back({entry.path().lexically_relative(demo).string()});
    std::sort(found.begin(), found.end(), [](const Scenario &a, const Scenario &b) { return a.name < b.name; });
    return found;
}

// The first comment: the lines starting with "#" before the first other line.
std::string first_comment(const std::string &text)
{
    std::string comment;
    size_t at = 0;
    while (at < text.size() && text[at] == '#') {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        comment += text.substr(at, end - at);
        at = end;
    }
    return comment;
}

class DemoScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(DemoScenario, PowersOnOrSaysWhatItIsFor)
{
    const std::string text = scratch::read_file(testpaths::source_dir() + "/demo/" + GetParam().name);
    const std::string comment = first_comment(text);
    ASSERT_FALSE(comment.empty()) << "no first comment";
    if (comment.find("does not power on") != std::string::npos) {
        // Said in its first sentence, with what the scenario is for.
        EXPECT_TRUE(std::regex_search(comment, std::regex("^# For [^.]*: it does not power on"))) << comment;
        return;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\ncalibration = \"([^\"]+)\""))) << "no calibration file";
    DemoCopy demo(GetParam().name, 10.0);
    std::string out = demo.run("reset 1 \"" + m[1].str() + "\"\nreset inst 1\nprint \"on\"\nreset inst 0\n");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("\non\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Shipped, DemoScenario, ::testing::ValuesIn(shipped()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                             return std::regex_replace(info.param.name, std::regex("[^A-Za-z0-9]"), "_");
                         });

}  // namespace
