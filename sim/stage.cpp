// The world's stage: each axis's motion as a straight run at its speed from where it began, read at
// any world time; the travel's ends stop it.
#include "sim/stage.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Nothing here ticks: a position is computed from a stored run whenever it is asked for. Moving,
// stopping or placing an axis files its present run with keep_run and writes a new one, and
// readers put the present run or a kept one through run_at. The helpers above st_create take no
// lock, so their callers must hold the stage's.
double run_at(const StageRun &a, int64_t now_us)
{
    // A run without speed reads as its target as soon as any time has passed since its start.
    if (now_us <= a.from_us || a.from == a.to || a.speed <= 0)
        return now_us <= a.from_us ? a.from : a.to;
    // From 10 to 4 at speed 2, after 1,500,000 us: run is 3 of a distance of 6, so the axis reads
    // 7.
    const double run = a.speed * double(now_us - a.from_us) / 1e6;
    const double distance = std::fabs(a.to - a.from);
    if (run >= distance)
        return a.to;
    return a.to > a.from ? a.from + run : a.from - run;
}

StageRun present(const StageAxis &a)
{
    return StageRun{a.from, a.from_us, a.to, a.speed};
}

double position_at(const StageAxis &a, int64_t now_us)
{
    return run_at(present(a), now_us);
}

// The present run becomes a past one before a new one begins.
void keep_run(StageAxis &a)
{
    // Dropping the oldest first keeps the size within the room reserved in st_create, so the push
    // below does not allocate.
    if (a.past.size() >= ST_PAST_RUNS)
        a.past.erase(a.past.begin());
    a.past.push_back(present(a));
}

bool valid(const Stage *s, int32_t axis)
{
    return s && axis >= 0 && axis < int32_t(s->axes.size());
}

}  // namespace

Stage *st_create(const ScStage &sc, int64_t now_us)
{
    auto s = std::make_unique<Stage>();   // let go when memory runs out part-way
    for (const ScAxis &conf : sc.axes) {
        StageAxis a;
        a.conf = conf;
        a.from = a.to = conf.position;
        a.from_us = now_us;
        a.speed = conf.speed;
        // This copies the axis, and a copied vector need not keep its reserved room, so the
        // reserve waits until all axes are in.
        s->axes.push_back(a);
    }
    // The runs an axis keeps have their room from the start: a move never takes memory.
    for (StageAxis &a : s->axes)
        a.past.reserve(ST_PAST_RUNS);
    return s.release();
}

void st_destroy(Stage *s)
{
    delete s;
}

int32_t st_find(const Stage *s, const std::string &name)
{
    for (size_t i = 0; s && i < s->axes.size(); ++i) {
        if (s->axes[i].conf.name == name)
            return int32_t(i);
    }
    return -1;
}

ScAxis st_axis(const Stage *s, int32_t axis)
{
    // The index is not checked here: it must be that of an existing axis.
    std::lock_guard<std::mutex> hold(s->lock);
    return s->axes[size_t(axis)].conf;
}

double st_position(const Stage *s, int32_t axis, int64_t now_us)
{
    if (!valid(s, axis))
        return 0.0;
    std::lock_guard<std::mutex> hold(s->lock);
    return position_at(s->axes[size_t(axis)], now_us);
}

double st_position_at(const Stage *s, int32_t axis, int64_t world_us)
{
    if (!valid(s, axis))
        return 0.0;
    std::lock_guard<std::mutex> hold(s->lock);
    const StageAxis &a = s->axes[size_t(axis)];
    if (world_us >= a.from_us || a.past.empty())
        return position_at(a, world_us);
    // The newest run begun by then was the one in force. With runs begun at 0 s and 5 s and the
    // present one at 9 s, a query for 7 s reads the second.
    for (auto run = a.past.rbegin(); run != a.past.rend(); ++run) {
        if (world_us >= run->from_us)
            return run_at(*run, world_us);
    }
    return a.past.front().from;
}

bool st_moving(const Stage *s, int32_t axis, int64_t now_us)
{
    if (!valid(s, axis))
        return false;
    std::lock_guard<std::mutex> hold(s->lock);
    const StageAxis &a = s->axes[size_t(axis)];
    // An exact comparison works because run_at returns the target itself on arrival.
    return position_at(a, now_us) != a.to;
}

bool st_move(Stage *s, int32_t axis, double target, double speed, int64_t now_us)
{
    if (!valid(s, axis))
        return false;
    std::lock_guard<std::mutex> hold(s->lock);
    StageAxis &a = s->axes[size_t(axis)];
    // Read the place before the fields below change, or it would come from the new run.
    const double here = position_at(a, now_us);
    const double end = std::clamp(target, a.conf.min, a.conf.max);
    keep_run(a);
    a.from = here;
    a.from_us = now_us;
    a.to = end;
    a.speed = speed > 0 ? speed : a.conf.speed;
    return end != target;
}

void st_stop(Stage *s, int32_t axis, int64_t now_us)
{
    if (!valid(s, axis))
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    StageAxis &a = s->axes[size_t(axis)];
    const double here = position_at(a, now_us);
    keep_run(a);
    // Equal ends make a standing run, whatever speed is left in the axis.
    a.from = a.to = here;
    a.from_us = now_us;
}

int32_t st_limit(const Stage *s, int32_t axis, int64_t now_us)
{
    if (!valid(s, axis))
        return 0;
    std::lock_guard<std::mutex> hold(s->lock);
    const StageAxis &a = s->axes[size_t(axis)];
    if (!a.conf.limits)
        return 0;
    const double here = position_at(a, now_us);
    // Moves are cut to the travel and end exactly on it, so a finished move to an end meets the
    // equality.
    return here <= a.conf.min ? -1 : here >= a.conf.max ? 1 : 0;
}

void st_place(Stage *s, int32_t axis, double position, int64_t now_us)
{
    if (!valid(s, axis))
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    StageAxis &a = s->axes[size_t(axis)];
    // Times before the jump still read the old run through st_position_at.
    keep_run(a);
    a.from = a.to = std::clamp(position, a.conf.min, a.conf.max);
    a.from_us = now_us;
}
