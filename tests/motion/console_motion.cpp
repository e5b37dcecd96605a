// The console's motion functions and statements as a user types them, on a copy of the demo
// instrument whose Tessil controller drives the simulated stage: the set-up and its frames, reads in
// both units, speeds, moves and their frames, travel limits, homing, failures at set-up (kill
// switch, another configuration, a wrong file) and a second set-up after one (also one that fails),
// reads after a move that failed, a set-up after junk on the line, Ctrl-C during a move, each fault
// of the line with its error and the command after it; the demo's whole road, homing that outlasts
// the read time-out, and the no-wait moves with the named waits; the reads after homing on every
// controller, an axis error that stops the other axis of the move and not an axis another statement
// set going, a wait for an axis a stop cut short, a joystick switch-on during a move, and the travel
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "motion/logged_frame.h"
#include "platform/files.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

using motiontest::logged;

std::vector<std::string> motion_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Three axes, none of home type 5; X at 1 inch on a stage that was homed before the console started.
const char kThreeAxes[] = "AXIS 0\nCONFIG demo 1 0\nNAME X\nGOT_AXIS 1\nGOT_LIMITS 1\nHOME_TYPE 1\nSTEPS_PER_REV 200\n"
                          "MICROSTEP 16\nPITCH_GEARRATIO 25.4 REVS_PER_IN\nTRAVEL 0 -2 2\n"
                          "AXIS 1\nCOPY 0\nNAME Y\n"
                          "AXIS 2\nCOPY 0\nNAME Z\nTRAVEL 0 0 0\n";

class ConsoleMotion : public ::testing::Test {
protected:
    // A demo copy with the controller's log kept, the three-axis file and a homed stage, X at 1 inch.
    void SetUp() override
    {
        pl_make_dir((demo.dir / "logs").c_str());
        scratch::write_file(demo.path("motion.cfg"), kThreeAxes);
        demo.replace("firmware = [2, 3]", "firmware = [2, 3]\nhomed = true");
        demo.replace("name = \"x\"", "position = 25.4\nname = \"x\"");
    }
    std::vector<std::string> log() const { return motion_lines(scratch::read_file(demo.path("logs/COM5.log"))); }
    // The set-up lines as the console prints them.
    std::string setup_lines() const
    {
        return "Initializing motion controller\n\tConfig file: ./motion.cfg\n\tDevice file: COM5\n"
               "Motion Controller Firmware version: major = 2\tminor = 3\n";
    }

    DemoCopy demo{"scenario.toml", DemoCopy::kTessilSpeed, "log_dir = \"logs\"\n"};
};

const char kMotionReset[] = "reset 0 \"dunlin.cal\"\n";

TEST_F(ConsoleMotion, SetUpReadsAndSpeeds)
{
    auto r = demo.run_result(std::string(kMotionReset) + "reset motion\nprint getxpos\nenglish\nprint getxpos\nmetric\n"
                             "setxvel(2.54)\nprint getzpos\n");
    EXPECT_NE(r.out.find(setup_lines() + "25.4\n1\n0\n"), std::string::npos) << r.out;
    const std::vector<std::string> expected = {
        logged("RE "),     logged("JE 6 "),   logged("RC "),     logged("RR "),     logged("JE 6 "),
        logged("RS "),     logged("FD "),     logged("PD "),     logged("HS 0 "),   logged("HS 1 "),
        logged("HS 2 "),   logged("MM 0 0 "), logged("MM 1 0 "), logged("MM 2 0 "), logged("RP "),
        logged("RP "),     logged("AR 0 533 "), logged("RP ")};
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(expected[16], "AR 0 533 ~\\n");
}

TEST_F(ConsoleMotion, MovesAndTheirFrames)
{
    auto r = demo.run_result(std::string(kMotionReset) + "reset motion\nmovexy(0, 12.7)\nprint getxpos, getypos\n"
                             "movexy(100, 0)\nhomestage\nprint getxpos\n");
    EXPECT_NE(r.out.find("0             12.7\n"
                         "mc_points: axis 0 (X) coord=3.93701 out of range [-2,2]\n"
                         "mc_points: ERR_MC_RANGE\n"
                         "mc_coordinate() failed - ERR_MC_RANGE\n"
                         "mc_move_xy_abs failed: ERR_MC_RANGE\n"
                         "movexy: the X axis travels from -50.8 to 50.8 mm (asked 100)\n"
                         "Error:\nWexhaven: ERR_MC_RANGE\n"
                         "0\n"),
              std::string::npos)
        << r.out;
    const std::vector<std::string> all = log();
    std::vector<std::string> moves(all.begin() + 14, all.end());
    // movexy(0, 12.7): joysticks and reports off, both axes absolute, the held moves, polls, restored.
    const std::vector<std::string> first = {logged("JD 6 "),       logged("RS "),         logged("PD "),
                                            logged("MM 0 1 "),     logged("MM 1 1 "),     logged("MV 0 0"),
                                            logged("MV 1 40640")};
    ASSERT_GE(moves.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(moves.begin(), moves.begin() + 7), first);
    size_t at = 7;
    while (at < moves.size() && (moves[at] == logged("RE ") || moves[at] == logged("RS ")))
        ++at;
    const std::vector<std::string> restore = {logged("PD "), logged("JE 6 "), logged("RS ")};
    ASSERT_GE(moves.size(), at + 3);
    EXPECT_EQ(std::vector<std::string>(moves.begin() + long(at), moves.begin() + long(at) + 3), restore);
    // movexy(100, 0) sends no move; homestage finds X's and Y's home switches (FH 1 ends in DEL).
    bool fh0 = false, fh1 = false, mv_after = false;
    for (size_t i = at + 3; i < moves.size(); ++i) {
        fh0 = fh0 || moves[i] == logged("FH 0 ");
        fh1 = fh1 || moves[i] == "FH 1 \\x7F\\n";
        mv_after = mv_after || (!fh0 && moves[i].substr(0, 2) == "MV");
    }
    EXPECT_TRUE(fh0 && fh1);
    EXPECT_FALSE(mv_after) << "the move out of range reached no controller";
}

TEST_F(ConsoleMotion, NothingWithoutASetUp)
{
    auto r = demo.run_result(std::string(kMotionReset) + "print getxpos\nmovez(1)\n");
    EXPECT_NE(r.out.find("Motion controller not initialized"), std::string::npos) << r.out;
    EXPECT_EQ(scratch::read_file(demo.path("logs/COM5.log")), "");
}

TEST_F(ConsoleMotion, AWrongFileIsReportedAndSendsNothing)
{
    scratch::write_file(demo.path("motion.cfg"), "AXIS 0\nNAME X\nMULT 70000\n");
    auto r = demo.run_result(std::string(kMotionReset) + "reset motion\n");
    EXPECT_NE(r.out.find("Initializing motion controller\n\tConfig file: ./motion.cfg\n\tDevice file: COM5\n"
                         "-***- ERR_PARAM_OUT_OF_RANGE in Line 3 of configuration file -***-\n"
                         "mc_init failed: ERR_MC_CONFIG\n"
                         "mc_setup failed: ERR_MC_CONFIG\n"
                         "Error:\nWexhaven: ERR_MC_CONFIG\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(scratch::read_file(demo.path("logs/COM5.log")), "") << "no byte on the port";
}

// The kill switch at set-up (the controller's error 21), then a second set-up that opens the port
// the first one closed.
TEST_F(ConsoleMotion, TheKillSwitchAtSetUpAndASecondSetUp)
{
    scratch::write_file(demo.scenario, demo.text + "[[faults]]\ndevice = \"COM5\"\nkind = \"code\"\nvalue = 21\n");
    auto r = demo.run_result(std::string(kMotionReset) + "reset motion\nreset motion\nprint getxpos\n");
    EXPECT_NE(r.out.find("mc_init failed: ERR_MC_KILL_SWITCH\nmc_setup failed: ERR_MC_KILL_SWITCH\n"
                         "Error:\nWexhaven: ERR_MC_KILL_SWITCH\n" + setup_lines() + "25.4\n"),
              std::string::npos)
        << r.out << r.err;
}

// A second set-up that fails before it reaches the controller (its file cannot be found) leaves no
// record: the first, already disconnected, does not answer for it.
TEST_F(ConsoleMotion, AFailedSecondSetUpLeavesNoRecord)
{
    auto r = demo.run_result(std::string(kMotionReset) + "reset motion\ncalfile \"MotionCtrl nosuch.cfg COM5\"\n"
                                                   "reset motion\nprint getxpos\n");
    const size_t failed = r.out.find("Cannot access motion controller config file nosuch.cfg\n");
    ASSERT_NE(failed, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Motion controller not initialized", failed), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("mc_get_pos() failed", failed), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("mc_get_x_pos", failed), std::string::npos) << r.out;
}

// A move that ends at a limit switch, or stopped by a stall, leaves the read to the controller:
// Z reads where it stands, not the target it never reached.
TEST_F(ConsoleMotion, AFailedMoveReadsWhereTheAxisStands)
{
    const struct {
        const char *settings;
        const char *move;
        const char *error;
        const char *read;
        const char *stands;
    } cases[] = {{"", "movez(11)", "ERR_MC_AXIS_AT_LIMIT", "print getzpos", "10\n"},
                 {"[[settings]]\ndevice = \"COM5\"\nname = \"stall\"\nvalue = 0\n", "movexy(5, 0)",
                  "ERR_MC_MISC", "print getxpos", "25.4\n"}};
    for (const auto &c : cases) {
        DemoCopy copy{"scenario.toml", DemoCopy::kTessilSpeed, "", c.settings};
        scratch::write_file(copy.path("motion.cfg"), kThreeAxes);
        copy.replace("firmware = [2, 3]", "firmware = [2, 3]\nhomed = true");
        copy.replace("name = \"x\"", "position = 25.4\nname = \"x\"");
        auto r = copy.run_result(std::string(kMotionReset) + "reset motion\njoyoff\n" + c.move + "\n" + c.read + "\n");
        EXPECT_NE(r.out.find(std::string("Wexhaven: ") + c.error + "\n"), std::string::npos) << c.move << "\n" << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.stands).size()), c.stands) << c.move << "\n" << r.out;
    }
}

TEST_F(ConsoleMotion, AnotherConfigurationInTheController)
{
    demo.replace("version = [1, 0]", "version = [1, 1]");
    auto r = demo.run_result(std::string(kMotionReset) + "reset motion\nprint getxpos\n");
    EXPECT_NE(r.out.find("vers number\nmc_init failed: ERR_MC_CONFIG\nmc_setup failed: ERR_MC_CONFIG\n"
                         "Error:\nWexhaven: ERR_MC_CONFIG\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Motion controller not initialized"), std::string::npos);
}

// Each fault of the line gives its error, and the command after it works (after a hang-up, the
// line is opened again first).
TEST_F(ConsoleMotion, FaultsOfTheLineAndTheCommandAfter)
{
    const struct {
        const char *fault;
        const char *error;
        const char *then;
    } cases[] = {{"kind = \"nak\"\ntimes = 5", "ERR_MC_RECV_FAILED", ""},
                 {"kind = \"garble\"", "ERR_MC_RECV_FAILED", ""},
                 {"kind = \"drop\"", "ERR_MC_RECV_TIMEOUT", ""},
                 {"kind = \"noeol\"", "ERR_MC_RECV_TIMEOUT", ""},
                 {"kind = \"hangup\"", "ERR_MC_RECV_TIMEOUT", "reset motion\n"}};
    for (const auto &c : cases) {
        // The frame after the set-up's 14 and the first position read: the velocity register.
        DemoCopy copy{"scenario.toml", DemoCopy::kTessilSpeed, "",
                      std::string("[[faults]]\ndevice = \"COM5\"\nfrom = 16\n") + c.fault + "\n"};
        scratch::write_file(copy.path("motion.cfg"), kThreeAxes);
        copy.replace("firmware = [2, 3]", "firmware = [2, 3]\nhomed = true");
        auto r = copy.run_result(std::string(kMotionReset) + "reset motion\nprint getypos\nsetyvel(1)\n" + c.then +
                                 "print getypos\n");
        EXPECT_NE(r.out.find("0\nmc_set_velocity_tessil() failed - " + std::string(c.error) + "\n"),
                  std::string::npos)
            << c.fault << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Error:\nWexhaven: " + std::string(c.error) + "\n"), std::string::npos) << c.fault;
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "0\n") << c.fault << "\n" << r.out;
        EXPECT_EQ(r.out.find("Wexhaven:", r.out.find("Wexhaven:") + 1), std::string::npos) << c.fault << "\n" << r.out;
    }
}

// A controller that sent junk into a set-up, then answers well again: the next set-up works at its
// first try, whatever the junk left on the line.
TEST_F(ConsoleMotion, AfterJunkTheNextSetUpWorksAtOnce)
{
    const char *faults[] = {"kind = \"garble\"", "kind = \"late\"\nvalue = 2500"};
    for (const char *fault : faults) {
        DemoCopy copy{"scenario.toml", DemoCopy::kTessilSpeed, "", std::string("[[faults]]\ndevice = \"COM5\"\nfrom = 1\n") + fault + "\n"};
        scratch::write_file(copy.path("motion.cfg"), kThreeAxes);
        copy.replace("firmware = [2, 3]", "firmware = [2, 3]\nhomed = true");
        copy.replace("name = \"x\"", "position = 25.4\nname = \"x\"");
        auto r = copy.run_result(std::string(kMotionReset) + "reset motion\nreset motion\nprint getxpos\n");
        const size_t failed = r.out.find("mc_setup failed: ");
        ASSERT_NE(failed, std::string::npos) << fault << "\n" << r.out;
        EXPECT_EQ(r.out.find("mc_setup failed: ", failed + 1), std::string::npos) << fault << "\n" << r.out;
        EXPECT_NE(r.out.find(setup_lines() + "25.4\n", failed), std::string::npos) << fault << "\n" << r.out;
    }
}

// Ctrl-C while a move is waited for stops every axis and ends the move.
TEST_F(ConsoleMotion, CtrlCDuringAMoveStopsTheStage)
{
    demo.replace("speed = 10.0", "speed = 0.5"); // the first axis, x
    console_harness::PtySession s({}, demo.options());
    ASSERT_TRUE(s.started());
    s.send(kMotionReset);
    s.send("reset motion\n");
    ASSERT_TRUE(s.expect("major = 2\tminor = 3\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();   // the set-up has ended
    s.send("movexy(-25.4, 0)\n");
    ASSERT_TRUE(s.ctrl_c_once_running("movexy(-25.4, 0)\n")) << s.output();   // the move is under way
    EXPECT_TRUE(s.expect("Wexhaven: ERR_WEXHAVEN_ABORTED")) << s.output();
    s.send("print getxpos > -25\n");
    EXPECT_TRUE(s.expect("1\n")) << "X stopped on its way" << s.output();
    s.send("quit\n");
    s.wait_exit();
    bool stopped = false;
    for (const std::string &entry : log())
        stopped = stopped || entry == logged("ST 6 ");
    EXPECT_TRUE(stopped) << "every axis stopped";
}

// The demo's road: set-up, homing, moves in millimetres and degrees, user zeros, speed, joystick.
TEST(ConsoleMotionDemo, TheDemoRoad)
{
    DemoCopy demo{"scenario.toml", DemoCopy::kTessilSpeed};
    auto r = demo.run_result("reset 1 \"dunlin.cal\"\nreset motion\nhomestage\nmovexy(10, 5)\nprint getxpos, getypos\n"
                             "movez(0.2)\nsetfocuszero\nprint getzpos\ndeg\nmoverp(1, -1)\n"
                             "print getrollpos, getpitchpos\nsettiltzero\nprint getrollpos, getpitchpos\n"
                             "setxvel(2)\njoyoff\njoyon\nprint getxpos\n");
    EXPECT_NE(r.out.find("Motion Controller Firmware version: major = 2\tminor = 3\n"
                         "10            5\n0\n1             -1\n0             0\n10\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
}

// A homing that takes longer than the port's read time-out: the controller answers FH only when the
// axis is home, after several of the home wait's reads have timed out, and the wait takes that
// answer. From far away on the demo (10 mm a second), and against a controller that answers 2.5 s
// and 7 s after the command however near home the axis stands: both axes homed, the joysticks on
// again, the positions read after.
TEST(ConsoleMotionDemo, HomingThatOutlastsTheReadTimeOut)
{
    const struct {
        const char *what;
        const char *settings;
        const char *before;
    } cases[] = {{"from (40, 30)", "", "homestage\nmovexy(40, 30)\n"},
                 {"an answer after 2.5 s", "[[settings]]\ndevice = \"COM5\"\nname = \"home_time\"\nvalue = 2500\n", ""},
                 {"an answer after 7 s", "[[settings]]\ndevice = \"COM5\"\nname = \"home_time\"\nvalue = 7000\n", ""}};
    for (const auto &c : cases) {
        DemoCopy demo{"scenario.toml", DemoCopy::kTessilSpeed, "log_dir = \"logs\"\n", c.settings};
        pl_make_dir((demo.dir / "logs").c_str());
        auto r = demo.run_result(std::string("reset 1 \"dunlin.cal\"\nreset motion\n") + c.before +
                                 "homestage\nprint getxpos, getypos\n");
        EXPECT_FALSE(r.timed_out) << c.what;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), size_t(16))), "0             0\n") << c.what << "\n" << r.out;
        const std::vector<std::string> log = motion_lines(scratch::read_file(demo.path("logs/COM5.log")));
        size_t fh0 = log.size();
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i] == logged("FH 0 "))
                fh0 = i;
        }
        const std::vector<std::string> homed = {logged("FH 0 "), "FH 1 \\x7F\\n", logged("PD "), logged("JE 6 ")};
        ASSERT_LE(fh0 + homed.size(), log.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(log.begin() + long(fh0), log.begin() + long(fh0 + homed.size())), homed)
            << c.what << ": both axes homed, one after the other, and the joysticks on again";
    }
}

// The no-wait forms of the moves return with the stage under way; each named wait then waits for
// every one of its axes (the second goes farther than the first): the reads after it, asked of the
// controller (joysticks on), find the stage where it was sent.
TEST(ConsoleMotionDemo, NoWaitMovesAndTheWaits)
{
    const struct {
        const char *move;
        const char *wait;
        const char *read;
        const char *expected;
    } cases[] = {{"movexy(1, 20, 0)", "waitxy", "print getxpos, getypos", "1             20\n"},
                 {"movez(0.2, 0)", "waitz", "print getzpos", "0.2\n"},
                 {"moverp(0.2, -2, 0)", "waitrp", "print getrollpos, getpitchpos", "0.2           -2\n"}};
    for (const auto &c : cases) {
        DemoCopy demo{"scenario.toml", DemoCopy::kTessilSpeed, "log_dir = \"logs\"\n"};
        pl_make_dir((demo.dir / "logs").c_str());
        auto r = demo.run_result(std::string("reset 1 \"dunlin.cal\"\nreset motion\nhomestage\ndeg\njoyoff\n") +
                                 c.move + "\n" + c.wait + "\njoyon\n" + c.read + "\n");
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << c.move << "\n" << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.expected).size()), c.expected) << c.move << "\n" << r.out;
        const std::vector<std::string> log = motion_lines(scratch::read_file(demo.path("logs/COM5.log")));
        size_t last_move = 0, polls_after = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind("MV ", 0) == 0)
                last_move = i;
        }
        for (size_t i = last_move; i < log.size(); ++i)
            polls_after += log[i].rfind("RS ", 0) == 0 ? 1 : 0;
        EXPECT_GE(polls_after, 1u) << c.wait << " polled the controller after the moves";
    }
}

// With the joysticks off the reads come from each axis's step cache. A homing gives its axes new
// counts, so after `homestage` X and Y read the home position, not where they were sent before: after
// a no-wait move and its wait, and after a move with the joysticks switched off; on every controller
// (the Tessil stage of the demo and of the CAN demo, the PMAC board, the QSX controller).
TEST(ConsoleMotionDemo, AfterHomingTheReadsGiveTheHome)
{
    // The board and library controllers answer on the console's own thread: their demos run faster.
    const struct {
        const char *scenario;
        const char *bring_up;
        double speed;
    } controllers[] = {{"scenario.toml", "reset 1 \"dunlin.cal\"\nreset motion\n", DemoCopy::kTessilSpeed},
                       {"pmac.toml", "reset 1 \"pmac.cal\"\nreset motion\n", 5.0},
                       {"qsx.toml", "reset 1 \"qsx.cal\"\nreset motion\n", 5.0},
                       {"scenarios/cclz.toml", "reset 1 \"cclz.cal\"\nreset inst 1\nreset motion\n", DemoCopy::kTessilSpeed}};
    const char *roads[] = {"movexy(4, 3, 0)\nwaitxy\n", "joyoff\nmovexy(5, 2)\n"};
    for (const auto &c : controllers) {
        for (const char *road : roads) {
            DemoCopy demo{c.scenario, c.speed};
            auto r = demo.run_result(std::string(c.bring_up) + "homestage\n" + road +
                                     "print 12345\nhomestage\nprint getxpos, getypos\n");
            EXPECT_EQ(r.out.find("Wexhaven"), std::string::npos) << c.scenario << " " << road << "\n" << r.out;
            const size_t marker = r.out.find("12345\n");
            ASSERT_NE(marker, std::string::npos) << c.scenario << " " << road << "\n" << r.out;
            EXPECT_NE(r.out.find("\n0             0\n", marker), std::string::npos)
                << c.scenario << " " << road << "\n" << r.out;
        }
    }
}

// A move without waiting leaves the joysticks off; a homing after it leaves them as it found them, so
// the next waited moves go to their targets and say nothing: no wait reads an axis the record has
// off as one under joystick control. And with the joysticks on, a homing leaves them on: the moves'
// frames switch them off and back. On every controller (the Tessil stage of the demo and of the CAN
// demo, the PMAC board, the QSX controller).
TEST(ConsoleMotionDemo, AHomingLeavesTheJoysticksAsItFoundThem)
{
    const struct {
        const char *scenario;
        const char *bring_up;
        double speed;
    } controllers[] = {{"scenario.toml", "reset 1 \"dunlin.cal\"\nreset motion\n", DemoCopy::kTessilSpeed},
                       {"pmac.toml", "reset 1 \"pmac.cal\"\nreset motion\n", 5.0},
                       {"qsx.toml", "reset 1 \"qsx.cal\"\nreset motion\n", 5.0},
                       {"scenarios/cclz.toml", "reset 1 \"cclz.cal\"\nreset inst 1\nreset motion\n", DemoCopy::kTessilSpeed}};
    const char *roads[] = {"movexy(-20, -24, 0)\n", "movez(0.1, 0)\nwaitz\n", "joyon\n"};
    for (const auto &c : controllers) {
        for (const char *road : roads) {
            DemoCopy demo{c.scenario, c.speed};
            auto r = demo.run_result(std::string(c.bring_up) + "homestage\n" + road +
                                     "homestage\nmovexy(5, 5)\nmovexy(6, 4)\nprint getxpos, getypos\n");
            EXPECT_EQ(r.out.find("Wexhaven"), std::string::npos) << c.scenario << " " << road << "\n" << r.out;
            EXPECT_EQ(r.out.find("joystick control"), std::string::npos) << c.scenario << " " << road << "\n" << r.out;
            EXPECT_NE(r.out.find("\n6             4\n"), std::string::npos) << c.scenario << " " << road << "\n" << r.out;
        }
    }
}

// The demo stage with X's travel in the file a little past the stage's limit switch and a slow Y.
void past_the_switch(DemoCopy &demo)
{
    std::string cfg = scratch::read_file(demo.path("motion.cfg"));
    const std::string travel = "TRAVEL 0 -2 2\n";
    ASSERT_NE(cfg.find(travel), std::string::npos);
    cfg.replace(cfg.find(travel), travel.size(), "TRAVEL 0 -2.3 2.3\n");
    scratch::write_file(demo.path("motion.cfg"), cfg);
    demo.replace("name = \"y\"\nmin = -40.0\nmax = 40.0\nspeed = 10.0", "name = \"y\"\nmin = -40.0\nmax = 40.0\nspeed = 1.0");
}

// X sent past its limit switch while Y runs the other way: X's error ends the move, and Y is stopped
// where it was then (near -0.5 mm) instead of running on to -38 unwatched, so that the joysticks the
// move switches back on come on everywhere; the reads ask the controller, and the next move goes.
TEST(ConsoleMotionDemo, AnAxisErrorStopsTheOtherAxisOfTheMove)
{
    DemoCopy demo{"scenario.toml", DemoCopy::kTessilSpeed};
    past_the_switch(demo);
    auto r = demo.run_result("reset 1 \"dunlin.cal\"\nreset motion\nhomestage\nmovexy(0, 5)\nmovexy(57, -38)\n"
                             "print 12345\nprint getypos\nmovexy(0, 0)\nprint getxpos, getypos\n");
    EXPECT_EQ(count(r.out, "Wexhaven: "), 1u) << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven: ERR_MC_AXIS_AT_LIMIT\n")) << r.out;
    EXPECT_FALSE(has(r.out, "joystick")) << r.out;
    const size_t marker = r.out.find("12345\n");
    ASSERT_NE(marker, std::string::npos) << r.out;
    // Y would need tens of seconds more to get anywhere near -38.
    const double y = std::strtod(r.out.c_str() + marker + 6, nullptr);
    EXPECT_GT(y, -30.0) << r.out;
    EXPECT_LT(y, 5.0) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 16)), "0             0\n") << r.out;
}

// Z set going by one statement, then another move ended short: an axis error of that move (X sent
// past its switch) concerns only its own axes, so Z runs on to 5 mm and its wait succeeds there; a
// Ctrl-C during that move's wait stops every axis, Z too, and Z's wait then says that Z was stopped
// before its target instead of succeeding short of it.
TEST(ConsoleMotionDemo, AnotherMovesEndLeavesZToItsOwnWait)
{
    const struct {
        const char *what;
        double speed;            // the world's
        const char *z_speed;
        const char *move;        // the other move
        bool ctrl_c;             // typed while it is waited for
        const char *move_error;
        const char *wait_says;   // what waitz prints ("" nothing)
        bool at_target;          // Z reads 5 after its wait, else short of it
    } cases[] = {
        {"an axis error of the other move", 2.0, "0.5", "movexy(57, -38)", false, "Wexhaven: ERR_MC_AXIS_AT_LIMIT\n", "",
         true},
        {"Ctrl-C during the other move", 1.0, "0.2", "movexy(0, -30)", true, "Wexhaven: ERR_WEXHAVEN_ABORTED\n",
         "mc_wait_for_stop: axis 2 (Z) was stopped before it reached its target\nmc_wait_z failed: ERR_MC_MISC\n"
         "Error:\nWexhaven: ERR_MC_MISC\n",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DemoCopy demo{"scenario.toml", c.speed};
        past_the_switch(demo);
        console_harness::PtySession s({}, demo.options());
        ASSERT_TRUE(s.started());
        s.send(std::string("reset 1 \"dunlin.cal\"\nreset motion\nhomestage\nsetzvel(") + c.z_speed +
               ")\nmovez(5, 0)\nprint \"moving\"\n");
        ASSERT_TRUE(s.expect("moving\n", 120000)) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ", 120000)) << s.output();
        const std::string move = std::string(c.move) + "\n";
        s.send(move);
        if (c.ctrl_c) {
            ASSERT_TRUE(s.ctrl_c_once_running(move)) << s.output();
        }
        ASSERT_TRUE(s.expect(c.move_error, 120000)) << s.output();
        // 11111 and 22222 mark the wait's lines (the echoes of the typed lines hold neither).
        s.send("print 11110 + 1\nwaitz\nprint 22220 + 2\nprint 33330 + 3, getzpos\n");
        ASSERT_TRUE(s.expect("11111\n", 120000)) << s.output();
        ASSERT_TRUE(s.expect("22222\n", 120000)) << s.output();
        ASSERT_TRUE(s.expect("33333 ", 120000)) << s.output();
        ASSERT_TRUE(s.expect("\n", 120000)) << s.output();
        const std::string out = s.output();
        const size_t before = out.rfind("11111\n"), after = out.rfind("22222\n");
        const std::string said = out.substr(before, after - before);
        if (c.wait_says[0] != '\0') {
            EXPECT_TRUE(has(said, c.wait_says)) << out;
        }
        EXPECT_EQ(count(said, "Wexhaven"), c.wait_says[0] != '\0' ? 1u : 0u) << out;
        const double z = std::strtod(out.c_str() + out.rfind("33333 ") + 6, nullptr);
        if (c.at_target) {
            EXPECT_NEAR(z, 5.0, 0.01) << out;
        } else {
            EXPECT_LT(z, 4.9) << out;
        }
        s.send("quit\n");
        s.wait_exit();
    }
}

// A joystick switch-on that finds an axis still moving fails, and leaves the controller as the
// console records it (joysticks off): the wait then waits for the axis, and the next move goes. A
// set-up typed during the move fails the same way; once the axis stands (the wait counts world time)
// the next set-up and move go.
TEST(ConsoleMotionDemo, AJoystickSwitchOnDuringAMoveLeavesThemOff)
{
    const struct {
        const char *during;
        const char *error;
    } cases[] = {{"joyon\nwaitxy\n", "mc_enable_joy() failed - ERR_MC_JOYSTICK_ENABLE\nError:\n"},
                 {"reset motion\nwait 30\nreset motion\n", "mc_setup failed: ERR_MC_JOYSTICK_ENABLE\n"}};
    for (const auto &c : cases) {
        DemoCopy demo{"scenario.toml", DemoCopy::kTessilSpeed};
        past_the_switch(demo);
        auto r = demo.run_result(std::string("reset 1 \"dunlin.cal\"\nreset motion\nhomestage\nmovexy(0, 20, 0)\n") +
                                 c.during + "movexy(0, 0)\nprint getxpos, getypos\n");
        EXPECT_TRUE(has(r.out, c.error)) << c.during << r.out;
        EXPECT_EQ(count(r.out, "Wexhaven: "), 1u) << c.during << r.out;
        EXPECT_FALSE(has(r.out, "Invalid axis move")) << c.during << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 16)), "0             0\n")
            << c.during << r.out;
    }
}

// A move refused as out of range names each axis asked beyond its travel, compared as the library
// compares it (inches in single precision, with its tolerance): an axis asked exactly at its end is
// not named. A target beyond single precision (after `english`, 5e38 inches) would leave its axis
// where it is: it is refused with the range error, its axis named.
TEST(ConsoleMotionDemo, TheTravelLineNamesTheAxesAskedBeyondTheirTravel)
{
    const struct {
        const char *move;
        const char *named;
        const char *not_named;
    } cases[] = {{"movexy(60, 38.1)", "movexy: the X axis travels from -50.8 to 50.8 mm (asked 60)\n", "the Y axis"},
                 {"movexy(-50.8, -60)", "movexy: the Y axis travels from -38.1 to 38.1 mm (asked -60)\n",
                  "the X axis"},
                 {"english\nmovez(5e38)", "movez: the Z axis travels from -0.35 to 0.35 inches (asked 5e+38)\n", ""},
                 {"english\nmovexy(5e38, 1)", "movexy: the X axis travels from -2 to 2 inches (asked 5e+38)\n",
                  "the Y axis"},
                 {"deg\nmoverp(5e38, 1)", "moverp: the R axis travels from -4 to 4 degrees (asked 5e+38)\n",
                  "the P axis"}};
    for (const auto &c : cases) {
        DemoCopy demo{"scenario.toml", DemoCopy::kTessilSpeed};
        auto r = demo.run_result(std::string("reset 1 \"dunlin.cal\"\nreset motion\nhomestage\n") + c.move +
                                 "\nprint 12345\nprint getxpos, getypos, getzpos, getrollpos, getpitchpos\n");
        EXPECT_TRUE(has(r.out, std::string(c.named) + "Error:\nWexhaven: ERR_MC_RANGE\n")) << c.move << "\n" << r.out;
        if (c.not_named[0] != '\0') {
            EXPECT_FALSE(has(r.out, c.not_named)) << c.move << "\n" << r.out;
        }
        EXPECT_EQ(count(r.out, "Wexhaven: "), 1u) << c.move << "\n" << r.out;
        EXPECT_TRUE(has(r.out, "12345\n0             0             0             0             0\n"))
            << "nothing moved: " << c.move << "\n" << r.out;
    }
}

}  // namespace
