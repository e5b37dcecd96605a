// Channel writing and reading in one interpreter context: columns, zones, the wrap, file names,
// and serial channels against a pseudo-terminal device (lines, silence, over-long lines).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <string>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/run_error.h"
#include "core/serial_port.h"
#include "platform/clock.h"
#include "support/bic_fixture.h"
#include "support/pty_peer.h"
#include "support/scratch.h"

namespace {

// A stream channel on a temporary file.
struct FileChannel {
    Channel ch{std::tmpfile(), CHANNEL_NO_PORT, 0};
    ~FileChannel()
    {
        if (ch.stream != nullptr)
            std::fclose(ch.stream);
    }
    std::string text()
    {
        std::fflush(ch.stream);
        std::rewind(ch.stream);
        std::string all;
        for (int c; (c = std::fgetc(ch.stream)) != EOF;)
            all.push_back(char(c));
        return all;
    }
};

Value string_value(const char *text)
{
    Value v{};
    v.type = T_STRING;
    v.v.text = const_cast<char *>(text);
    return v;
}

class ChannelIo : public BicFixture {};

TEST_F(ChannelIo, ColumnsFollowTheCharactersWritten)
{
    struct Case {
        const char *text;
        uint32_t start;
        uint32_t column;
        std::string written;
    };
    const Case cases[] = {
        {"\t", 0, 8, "\t"},           {"\t\t\t", 0, 24, "\t\t\t"}, {"abc\t", 0, 8, "abc\t"},
        {"\t", 8, 16, "\t"},          {"\b", 0, 0, "\b"},          {"ab\b", 0, 1, "ab\b"},
        {"abc\r", 5, 0, "abc\r"},     {"ab\f", 0, 0, "ab\f"},      {"ab\n", 3, 0, "ab\n"},
        {"ab\x01\x7f", 0, 2, "ab\x01\x7f"},
        // Bytes of 128 and above are written as they are: a UTF-8 character takes one column, every
        // other byte of 128 and above one (a lead byte without its continuation included).
        {"a\x80\xff" "b", 0, 4, "a\x80\xff" "b"}, {"Grüße", 0, 5, "Grüße"}, {"µm\t", 0, 8, "µm\t"},
        {"€ 𝄞", 2, 5, "€ 𝄞"}, {"\xC3" "a\xE2\x82", 0, 4, "\xC3" "a\xE2\x82"}, {"\xED\xA0\x80", 0, 3, "\xED\xA0\x80"},
        // Three-byte characters led by 0xEF (fullwidth A, the replacement character, halfwidth katakana
        // A) take one column.
        {"\xEF\xBC\xA1\xEF\xBF\xBD", 3, 5, "\xEF\xBC\xA1\xEF\xBF\xBD"}, {"\xEF\xBD\xB1" "a", 0, 2, "\xEF\xBD\xB1" "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(PtyPeer::show(c.text));
        FileChannel f;
        f.ch.column = c.start;
        WriteText(&f.ch, c.text);
        EXPECT_EQ(f.ch.column, c.column);
        EXPECT_EQ(f.text(), c.written);
    }
}

TEST_F(ChannelIo, OutputChannelIsEchoedIntoTheLogWithItsOwnColumn)
{
    FileChannel log;
    bic->log = log.ch;
    log.ch.stream = nullptr;  // the context owns it now
    bic->log.column = 3;
    WriteText(&bic->out, "ab\tc");
    EXPECT_EQ(bic->out.column, 9u);
    EXPECT_EQ(bic->log.column, 9u);
    WriteText(&bic->out, "\n");
    EXPECT_EQ(bic->log.column, 0u);
    std::fclose(bic->log.stream);
    bic->log.stream = nullptr;
    EXPECT_EQ(output(), "ab\tc\n");
}

TEST_F(ChannelIo, StringZonesAreMultiplesOfFourteen)
{
    struct Case {
        std::string text;
        size_t wide;
    };
    const Case cases[] = {{"", 2}, {"a", 14}, {std::string(13, 'x'), 14}, {std::string(14, 'x'), 15},
                          {std::string(15, 'x'), 28}, {std::string(27, 'x'), 28}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        FileChannel f;
        Value v = string_value(c.text.c_str());
        PrintValue(&f.ch, &v, 1);
        std::string got = f.text();
        EXPECT_EQ(got.size(), c.wide);
        EXPECT_EQ(got.compare(0, c.text.size(), c.text), 0);  // left-aligned
        FileChannel narrow;
        PrintValue(&narrow.ch, &v, 0);
        EXPECT_EQ(narrow.text(), c.text);
    }
}

TEST_F(ChannelIo, ValueReachingColumnEightyStartsANewLine)
{
    Value v = string_value("1234567890");
    FileChannel at69;
    at69.ch.column = 69;
    PrintValue(&at69.ch, &v, 0);
    EXPECT_EQ(at69.text(), "1234567890");
    EXPECT_EQ(at69.ch.column, 79u);
    FileChannel at70;
    at70.ch.column = 70;
    PrintValue(&at70.ch, &v, 0);
    EXPECT_EQ(at70.text(), "\n1234567890");
    EXPECT_EQ(at70.ch.column, 10u);
}

TEST_F(ChannelIo, OtherValueTypesCannotBePrinted)
{
    FileChannel f;
    Value v{};
    v.type = T_LINENUM;
    EXPECT_TRUE(raises([&] { PrintValue(&f.ch, &v, 0); }, BE_ABORT, "Cannot PrintValue LineNum."));
}

TEST_F(ChannelIo, FileNames)
{
    struct Case {
        const char *name;
        int result;
        const char *message;
    };
    const Case cases[] = {
        {"data.txt", 0, ""},
        {"dir/sub dir/a-b_c.1", 0, ""},
        {"", 1, "File name is null."},
        {"a\tb", 1, "File name contains invalid character 0x09."},
        {"caf\xc3\xa9", 1, "File name contains invalid character 0xC3."},
        {"a\x7f", 1, "File name contains invalid character 0x7F."},
        {"a\"b", 1, "File name contains invalid character '\"'."},
        {"a*b", 1, "File name contains invalid character '*'."},
        {"a<b", 1, "File name contains invalid character '<'."},
        {"a>b", 1, "File name contains invalid character '>'."},
        {"a?b", 1, "File name contains invalid character '?'."},
        {"a|b", 1, "File name contains invalid character '|'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char message[128] = "";
        EXPECT_EQ(CheckFileName(c.name, message), c.result);
        if (c.result != 0) {
            EXPECT_STREQ(message, c.message);
        }
    }
}

// A serial channel on COM3, the far end a scripted peer.
class SerialChannel : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        ASSERT_TRUE(peer.ok());
        int64_t port = SIO_CLOSED;
        ASSERT_EQ(sio_open_port("COM3", &port), 0);
        ASSERT_EQ(sio_set_params(port, nullptr), 0);
        ch = Channel{nullptr, port, 0};
        bic->line[0] = '\0';
        bic->lexPos = bic->line;
    }
    void TearDown() override
    {
        pl_set_time_scale(1.0);
        CloseChannel(&ch);
        BicFixture::TearDown();
    }

    PtyPeer peer;
    scratch::Env port{"WX_PORT_COM3", std::string(peer.device_path())};
    Channel ch{};
};

TEST_F(SerialChannel, TextAndLineEndsAreSent)
{
    WriteText(&ch, "AT+X=1");
    WriteLineEnd(&ch);
    EXPECT_EQ(peer.read_exactly(7), "AT+X=1\n");
    EXPECT_EQ(ch.column, 0u);
}

TEST_F(SerialChannel, LinesEndAtCarriageReturnOrLineFeed)
{
    peer.send("first line\rsecond\n");
    Value a = InputLine(&ch, T_STRING_PTR);
    EXPECT_STREQ(a.v.text, "first line");
    Value b = InputLine(&ch, T_STRING);
    EXPECT_STREQ(b.v.text, "second");
}

TEST_F(SerialChannel, ValuesAcrossLines)
{
    peer.send("1.5, -2\r7\r");
    EXPECT_DOUBLE_EQ(InputValue(&ch, T_REAL_PTR).v.real, 1.5);
    Value i = InputValue(&ch, T_INT_PTR);
    EXPECT_EQ(i.type, T_INTEGER);
    EXPECT_EQ(i.v.integer, -2);
    EXPECT_DOUBLE_EQ(InputValue(&ch, T_REAL_PTR).v.real, 7.0);
}

TEST_F(SerialChannel, SilentPeerRunsOutOfInput)
{
    pl_set_time_scale(40.0);  // the 2 s read time-out passes in 50 ms
    EXPECT_TRUE(raises([&] { InputLine(&ch, T_STRING); }, BE_SERIAL, "Ran out of input."));
    EXPECT_TRUE(raises([&] { InputValue(&ch, T_REAL_PTR); }, BE_SERIAL, "Ran out of input."));
}

// A port whose read time-out is 0 waits for its device without a time-out: the wait for a value has no
// deadline either, and a value that comes after 200 ms is read.
TEST_F(SerialChannel, APortWithoutATimeOutWaitsForTheValue)
{
    ASSERT_EQ(sio_set_timeout(ch.port, 0), 0);
    peer.pause(200).reply("42\r").start();
    double value = 0.0;
    try {
        value = InputValue(&ch, T_REAL_PTR).v.real;
    } catch (const BasicUnwind &) {
        ADD_FAILURE() << "the wait gave up: " << bic->errm;
    }
    EXPECT_DOUBLE_EQ(value, 42.0);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(SerialChannel, OverlongLineIsCutWithAWarning)
{
    const std::string line(LINE_READ_SIZE + 5, 'z');
    peer.send(line + "\r");
    Value v = InputLine(&ch, T_STRING);
    EXPECT_EQ(std::string(v.v.text), std::string(LINE_READ_SIZE, 'z'));
    EXPECT_NE(output().find("Warning: Input line too long.\n"), std::string::npos) << output();
    // The rest of the line is the next line.
    EXPECT_STREQ(InputLine(&ch, T_STRING).v.text, "zzzzz");
}

// A line that trickles in, each byte within the port's read time-out, would hold the statement until
// its 4,095th byte; a Ctrl-C between its bytes ends it with the break error instead.
TEST_F(SerialChannel, ALineThatTricklesInEndsAtACtrlC)
{
    peer.reply_slowly(std::string(200, '7'), 20);
    peer.start();
    std::thread ctrl_c([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));   // some bytes in: mid-line
        CountBreak();
    });
    const bool broken = raises([&] { InputLine(&ch, T_STRING); }, BE_BREAK, "Processing aborted.");
    ctrl_c.join();
    ClearBreakCount();
    EXPECT_TRUE(broken);
}

TEST_F(SerialChannel, EnterlineNeedsAStringTarget)
{
    EXPECT_TRUE(raises([&] { InputLine(&ch, T_REAL_PTR); }, BE_FATAL, "String variable required"));
    peer.send("1\r");
    EXPECT_TRUE(raises([&] { InputValue(&ch, T_FLOAT_PTR); }, BE_ABORT, "Unknown InputValue type"));
}

}  // namespace
