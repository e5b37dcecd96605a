// The user's stop (a Ctrl-C) given at a chosen moment of a library operation: while a StopWhen is in
// scope the abort hook asks its condition and, once that has held, answers 1 from then on.
//
//   StopWhen stop([] { return sim_log_lines("COM3").size() >= 5; });   // after the fifth request
//   EXPECT_EQ(sb_inst_on(si, 1), ERR_WEXHAVEN_ABORTED);
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "core/hooks.h"

class StopWhen {
public:
    explicit StopWhen(std::function<bool()> when) : saved_(u_abort_hook)
    {
        condition() = std::move(when);
        given() = false;
        u_abort_hook = &StopWhen::hook;
    }
    ~StopWhen()
    {
        u_abort_hook = saved_;
        condition() = nullptr;
    }
    StopWhen(const StopWhen &) = delete;
    StopWhen &operator=(const StopWhen &) = delete;

    // Whether the stop has been given.
    bool stopped() const { return given(); }

private:
    static int hook(void *)
    {
        if (!given() && condition() && condition()())
            given() = true;
        return given() ? 1 : 0;
    }
    static std::function<bool()> &condition()
    {
        static std::function<bool()> c;
        return c;
    }
    static std::atomic<bool> &given()
    {
        static std::atomic<bool> g{false};
        return g;
    }

    u_abort_fn saved_;
};
