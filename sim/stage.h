// The world's stage: its axes moving on the world clock at their speeds, each stopping at the end of
// its travel (where limit switches tell that it got there), with a home switch where the scenario
// places one. Controllers drive it; the camera's focus follows its Z.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/scenario.h"

// One straight run of an axis: from a place at a time toward a target at a speed.
struct StageRun {
    double from = 0;           // where the motion began (mm or degrees)
    int64_t from_us = 0;       // when
    double to = 0;             // where it ends
    double speed = 0;          // units per second
};

// How many earlier runs an axis keeps, so that a frame exposed a little while ago sees the axis
// where it was then.
constexpr size_t ST_PAST_RUNS = 16;

struct StageAxis {
    ScAxis conf;               // name, travel, speed, start, steps, switches
    double from = 0;           // where the present motion began (mm or degrees)
    int64_t from_us = 0;       // when
    double to = 0;             // where it ends
    double speed = 0;          // units per second of the present motion
    std::vector<StageRun> past;  // the runs before it, oldest first (at most ST_PAST_RUNS)
};

struct Stage {
    mutable std::mutex lock;
    std::vector<StageAxis> axes;
};

// A stage of the scenario's axes at their start positions, standing, at world time now_us.
Stage *st_create(const ScStage &stage, int64_t now_us);
void st_destroy(Stage *stage);
// The index of the axis of that name, -1 none.
int32_t st_find(const Stage *stage, const std::string &name);
// The axis's scenario settings.
ScAxis st_axis(const Stage *stage, int32_t axis);
// Where the axis is, and whether it moves, at world time now_us.
double st_position(const Stage *stage, int32_t axis, int64_t now_us);
// Where the axis was at an earlier world time (the present run, or one of the runs it keeps; before
// the oldest of them: where that one began). A later time reads as st_position.
double st_position_at(const Stage *stage, int32_t axis, int64_t world_us);
bool st_moving(const Stage *stage, int32_t axis, int64_t now_us);
// Starts a motion toward the target at the speed (units per second; not above 0: the axis's own),
// from where the axis is now. A target beyond the travel is cut to its end: true then.
bool st_move(Stage *stage, int32_t axis, double target, double speed, int64_t now_us);
// Stops the axis where it is now.
void st_stop(Stage *stage, int32_t axis, int64_t now_us);
// The limit switch the axis stands on now: -1 at the lower end, 1 at the upper end, 0 none (also
// for an axis without switches).
int32_t st_limit(const Stage *stage, int32_t axis, int64_t now_us);
// Puts a standing axis at a position within its travel (a test's setting).
void st_place(Stage *stage, int32_t axis, double position, int64_t now_us);
