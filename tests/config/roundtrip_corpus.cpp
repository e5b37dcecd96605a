// Calibration files of the fuzz corpus whose statements depend on what came before them: each is
// refused as contradictory, or reads, writes and reads back to the record read from it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cal_fixture.h"
#include "config/sb_calfile.h"

using caltest::CalFixture;

class CorpusFields : public CalFixture {};

namespace {

std::string corpus_path(const std::string &name)
{
    return testpaths::source_dir() + "/tests/config/fuzz/corpus/" + name;
}

struct CorpusCase {
    const char *file;
    const char *refusal;  // the message of a refused file; null: the file reads and round-trips
};

const CorpusCase kCases[] = {
    // A MAC address given before the board turned out not to be CAN.
    {"min_312.cal", nullptr},
    {"min_152.cal", nullptr},
    // A port given on a CAN board.
    {"min_can_instrcomm.cal", nullptr},
    // The camera configuration given for a camera that is not the custom one.
    {"camera_config_plain_camera.cal", nullptr},
    // A second Version changes the board under statements read for the first.
    {"min_483.cal", "Version given a second time (first in line 2).\nError in line 7.\n"},
    {"min_401.cal", "Version given a second time (first in line 2).\nError in line 6.\n"},
    // A second system statement changes the system under the light's wavelengths.
    {"min_542.cal", "System type given a second time (first in line 1).\nError in line 5.\n"},
};

void PrintTo(const CorpusCase &c, std::ostream *os)
{
    *os << c.file;
}

}  // namespace

class CorpusRoundTrip : public CalFixture, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(CorpusRoundTrip, RefusedOrReadBackToTheSameRecord)
{
    const CorpusCase &c = GetParam();
    const std::string source = corpus_path(c.file);
    const int32_t status = sb_readCal(0, source.c_str());
    if (c.refusal != nullptr) {
        EXPECT_EQ(ERR_SB_CALFILE_INVALID, status);
        const std::string report = "Error(s) reading system calibration file \"" + source + "\":\n" + c.refusal;
        const std::string text = print.text();
        EXPECT_TRUE(text.size() >= report.size() && text.compare(text.size() - report.size(), report.size(), report) == 0)
            << text;
        return;
    }
    ASSERT_EQ(0, status) << print.text();
    const std::string out = dir / "out.cal";
    ASSERT_EQ(0, sb_writeCal(0, out.c_str())) << print.text();
    ASSERT_EQ(0, sb_readCal(1, out.c_str())) << print.text() << scratch::read_file(out);
    EXPECT_EQ("", caltest::record_difference(si_records[0], si_records[1])) << scratch::read_file(out);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CorpusCase> &info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// What the writer now writes whatever the board, read back.
TEST_F(CorpusFields, PortOnACanBoardAndMacAddressOnAnotherAreKept)
{
    ASSERT_EQ(0, sb_readCal(0, corpus_path("min_can_instrcomm.cal").c_str())) << print.text();
    const std::string out = dir / "out.cal";
    ASSERT_EQ(0, sb_writeCal(0, out.c_str()));
    ASSERT_EQ(0, sb_readCal(1, out.c_str())) << print.text();
    ASSERT_NE(nullptr, si_records[1].instrDevice);
    EXPECT_STREQ("COM1", si_records[1].instrDevice);

    ASSERT_EQ(0, sb_readCal(0, corpus_path("min_312.cal").c_str())) << print.text();
    ASSERT_EQ(IB_TFX, si_records[0].instrBdType);
    ASSERT_EQ(0, sb_writeCal(0, out.c_str()));
    EXPECT_NE(std::string::npos, scratch::read_file(out).find("MacAddress              00  1A  2B  3C  4D  FF\n"))
        << scratch::read_file(out);
}
