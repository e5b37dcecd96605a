// Waiting in real time for what another thread or process does: the condition asked every
// millisecond until it holds or the real time runs out. The limit is one only a fault reaches,
// whatever the machine's load and the world's speed (a world's seconds may be milliseconds).
//
//   ASSERT_TRUE(eventually([&] { return can_queue_counts().pdo >= 1; }));
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline bool eventually(const std::function<bool()> &done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
