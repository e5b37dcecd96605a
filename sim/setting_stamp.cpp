// The stamps of device settings: the program clock made strictly increasing across every model.
#include "sim/setting_stamp.h"

#include <algorithm>
#include <atomic>

#include "platform/clock.h"

int64_t setting_stamp_us()
{
    static std::atomic<int64_t> last{0};
    const int64_t now = pl_clock_us();
    int64_t before = last.load();
    int64_t stamp = 0;
    do {
        stamp = std::max(now, before + 1);
    } while (!last.compare_exchange_weak(before, stamp));
    return stamp;
}
