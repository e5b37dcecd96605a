// A copy of the demo folder running one of its scenarios with the clock sped up, and the console run
// on it as a process: what the tests of the simulated instrument share.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/console_harness.h"
#include "support/scratch.h"

struct DemoCopy {
    // The speed of a demo whose statements talk to its Tessil stage controller: the controller's
    // replies are read within 2 s of library time while its model answers on a thread of the
    // console's world, and at this speed that is a second of real time, which a busy machine gives
    // that thread. (The demos' other serial devices allow their first byte 10 s or more.)
    static constexpr double kTessilSpeed = 2.0;
    // The speed of a CAN demo whose power-on starts the gain control (the ND wheel's families): a
    // grab, a change of live video, a power-off or the console's end stop its thread, which has 5 s
    // of library time to end, and at this speed that is more than a second of real time.
    static constexpr double kCanGainControlSpeed = 4.0;
    // The speed of a demo whose acquisition the wave monitor sweeps: the console waits for its answer
    // to a sweep query at most eight frames (a quarter of a second at the camera's 30 frames a
    // second), and at this speed that is a second of real time, which a busy machine gives the
    // monitor's thread.
    static constexpr double kSweepSpeed = 0.25;

    scratch::Dir dir;
    std::string scenario;  // the scenario file the console runs, beside the one it was made from
    std::string text;      // what it holds
    int timeout_ms = 240000;  // a console run is killed after this long: only a hang reaches it, however busy the machine

    // `name` is a scenario of the demo folder ("scenario.toml", "scenarios/dim.toml"); its copy keeps
    // the folder so the scenario's own paths hold. `time_scale` becomes `speed`, `top` goes before the
    // text and `extra` after it.
    explicit DemoCopy(const std::string &name = "scenario.toml", double speed = 4.0, const std::string &top = "",
                      const std::string &extra = "");

    // Replaces the first `from` of the scenario's text by `to` (a test failure when it is missing) and
    // writes the scenario again.
    void replace(const std::string &from, const std::string &to);
    // The environment of a console on this copy: its own configuration, ramps, install and temporary
    // folders (the world it starts keeps the acquisition system's cross-process lock in its own).
    console_harness::RunOptions options() const;
    console_harness::RunResult run_result(const std::string &input) const;
    std::string run(const std::string &input) const { return run_result(input).out; }
    std::string path(const std::string &name) const { return dir / name; }
    // The line of the serial model on `com` ("COM7") in the world of the console process `pid` running
    // on this copy ("" before that world has made it).
    std::string line_of(int pid, const std::string &com) const;
    // The worlds' folders ("tinkra_sim_<process id>_XXXXXX") in the copy's temporary folder: a console
    // that ended in order has removed its own.
    std::vector<std::string> world_folders() const;
    // A number the scenario sets: the first "name = value" after the line `after`.
    double setting(const std::string &after, const std::string &name) const;

private:
    std::string top_;
};
