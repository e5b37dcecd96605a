// The read-eval loop on in-memory streams: error counting, provenance, prompts and the log echo.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basic/run.h"
#include "basic/workspace.h"
#include "core/serial_port.h"
#include "support/bic_fixture.h"

namespace {

// Feeds short texts to ReadEvalLoop and checks its return value, which counts the rejected lines,
// together with the workspace, the captured output and the log. Every test turns its text into a
// stream with input(), runs the loop and then looks at the state shared through bic. TearDown
// releases the workspace, the table and the streams while that state still exists, so the base
// fixture must go last.
class ReadEvalLoopTest : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        bic->interactive = 0;
        bic->lineCapacity = 128;
        AllocFastTab();
    }
    void TearDown() override
    {
        ClearWorkspace();
        FreeFastTab();
        if (stream_ != nullptr)
            std::fclose(stream_);
        if (bic->log.stream != nullptr)
            std::fclose(bic->log.stream);
        // Cleared so that the base teardown finds no pointer to a closed stream.
        bic->log.stream = nullptr;
        BicFixture::TearDown();
    }
    FILE *input(const std::string &text)
    {
        // The stream reads this buffer in place, so the text must outlive the call; a local copy
        // would dangle.
        text_ = text;
        stream_ = fmemopen(text_.data(), text_.size(), "r");
        return stream_;
    }
    std::string text_;
    FILE *stream_ = nullptr;
};

}  // namespace

TEST_F(ReadEvalLoopTest, CountsLinesTheParserRejects)
{
    // A blank before "#" makes the line no comment: it goes to the parser.
    EXPECT_EQ(ReadEvalLoop(input(" # not a comment\n# a comment\n10 x = 1\n)\n"), 0, 0), 2);
    // A workspace without program lines counts 1, as the tests below expect, so one stored line
    // makes 2.
    EXPECT_EQ(bic->lineCount, 2);  // line 10 was stored
}

TEST_F(ReadEvalLoopTest, ElevenErrorsStopAStreamThatIsNoTerminal)
{
    std::string text;
    // Twelve bad lines are one more than the loop accepts: it gives up at the eleventh.
    for (int i = 0; i < 12; ++i)
        text += ")\n";
    text += "10 x = 1\n";
    EXPECT_EQ(ReadEvalLoop(input(text), 0, 0), 11);
    EXPECT_NE(output().find("\nToo many errors!\n"), std::string::npos);
    EXPECT_EQ(bic->lineCount, 1);  // the line after the errors was never read
}

TEST_F(ReadEvalLoopTest, CommentsAndShellEscapesMarkTheWorkspace)
{
    EXPECT_EQ(ReadEvalLoop(input("10 x = 1\n"), 0, 0), 0);
    EXPECT_EQ(bic->provenance, 0u);
    EXPECT_EQ(ReadEvalLoop(input("# note\n"), 0, 0), 0);
    EXPECT_EQ(bic->provenance, PROV_NOT_PROGRAM);  // lasts beyond its line off a terminal
    bic->provenance = 0;
    EXPECT_EQ(ReadEvalLoop(input("!\n"), 0, 0), 0);  // an empty escape from a file runs nothing
    EXPECT_EQ(bic->provenance, PROV_NOT_PROGRAM);
    EXPECT_EQ(output(), "");
}

TEST_F(ReadEvalLoopTest, QuitEndsTheLoopBeforeTheNextLine)
{
    bic->quitRequested = 1;
    FILE *stream = input("10 x = 1\n");
    EXPECT_EQ(ReadEvalLoop(stream, 0, 0), 0);
    // Position 0 shows that the line was not even read, let alone stored.
    EXPECT_EQ(std::ftell(stream), 0);
    EXPECT_EQ(bic->lineCount, 1);
}

TEST_F(ReadEvalLoopTest, PromptsAndTheLogEcho)
{
    bic->log.stream = std::tmpfile();
    bic->out.column = 4;  // a partial line is ended before the first prompt
    EXPECT_EQ(ReadEvalLoop(input("# first\n# last without line feed"), 0, 1), 0);
    // Two lines give three prompts, the last for the read that meets the end of the stream.
    EXPECT_EQ(output(), "\nTinkra> Tinkra> Tinkra> ");
    EXPECT_EQ(scratch::stream_text(bic->log.stream), "Tinkra> # first\nTinkra> # last without line feed\nTinkra> ");
}

TEST_F(ReadEvalLoopTest, OverLongLineIsReportedOnOutputAndLog)
{
    bic->log.stream = std::tmpfile();
    std::string line = "#" + std::string(LINE_TOO_LONG_POS, 'x') + "tail\n";
    EXPECT_EQ(ReadEvalLoop(input(line + "# next\n"), 0, 0), 0);
    EXPECT_EQ(output(), "\nInput line too long!\n");
    std::string log = scratch::stream_text(bic->log.stream);
    EXPECT_NE(log.find("\nInput line too long!\n# next\n"), std::string::npos);
    // The rest of the long line is dropped, not taken as a line of its own.
    EXPECT_EQ(log.find("tail"), std::string::npos);
}

TEST_F(ReadEvalLoopTest, CtrlZEndsAStream)
{
    // The ")" behind the Ctrl-Z would count as one error if it were read.
    EXPECT_EQ(ReadEvalLoop(input("\x1a\n)\n"), 0, 0), 0);
}

TEST_F(ReadEvalLoopTest, ZeroByteDoesNotHideAnOverLongLine)
{
    std::string line = "#" + std::string(LINE_TOO_LONG_POS - 1, 'x');
    line += '\0';
    // Taken as a line of its own, this tail would be a shell escape.
    line += "!echo hidden\n";
    EXPECT_EQ(ReadEvalLoop(input(line + "# next\n"), 0, 0), 0);
    EXPECT_EQ(output(), "\nInput line too long!\n");
}
