// The substitute's connection entry points: the library's start and end, opening and closing the
// connection, the error text, the configuration file, events, and the CAN pass-through with its
// own thread that hands the world's CAN messages to the registered handlers.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "platform/thread.h"
#include "sim/brenhollow/bh_calls.h"
#include "sim/brenhollow/brenhollow.h"
#include "sim/link/sl_world.h"

namespace {

constexpr int64_t kCanPollMs = 2;

// The CAN pass-through: the handlers and the thread that calls them.
struct CanPass {
    std::mutex lock;                 // guards the thread's start and stop
    std::atomic<BhwPdoHandler> pdo{nullptr};
    std::atomic<BhwEmcyHandler> emcy{nullptr};
    std::atomic<bool> running{false};
    PlThread *thread = nullptr;
};

CanPass &can()
{
    // Made in place, never on the heap, and never destroyed (the thread ends with the library).
    alignas(CanPass) static unsigned char room[sizeof(CanPass)];
    static CanPass *c = new (room) CanPass;
    return *c;
}

// Hands one message the world has to the handlers; false when there is none. Takes no memory.
bool pass_one(CanPass &c)
{
    const SlWorld *world = sl_world();
    SimBhwCan m{};
    if (world == nullptr || world->bhw_take_can(&m) != 1)
        return false;
    BhwPdoHandler pdo = c.pdo.load();
    BhwEmcyHandler emcy = c.emcy.load();
    if (m.kind == 1 && pdo != nullptr)
        pdo(m.cob_id, m.value, m.data);
    else if (m.kind == 2 && emcy != nullptr)
        emcy(m.v1, m.v2, m.v3, m.error_register, m.data, m.flag);
    return true;
}

void can_loop(void *)
{
    CanPass &c = can();
    while (c.running.load(std::memory_order_acquire)) {
        // A handler of the program's that lets a failure out loses that message, never the thread.
        bool passed = false;
        try {
            passed = pass_one(c);
        } catch (const std::exception &) {
        }
        if (!passed)
            pl_sleep_ms(kCanPollMs);
    }
}

void can_stop()
{
    CanPass &c = can();
    std::lock_guard<std::mutex> hold(c.lock);
    c.running.store(false, std::memory_order_release);
    if (c.thread != nullptr)
        pl_thread_join(c.thread);
    c.thread = nullptr;
    c.pdo = nullptr;
    c.emcy = nullptr;
}

[[maybe_unused]] bool can_start(BhwPdoHandler pdo, BhwEmcyHandler emcy)   // not in the library without CAN
{
    can_stop();
    CanPass &c = can();
    std::lock_guard<std::mutex> hold(c.lock);
    c.pdo = pdo;
    c.emcy = emcy;
    c.running.store(true, std::memory_order_release);
    c.thread = pl_thread_start(can_loop, nullptr);
    if (c.thread == nullptr)
        c.running.store(false);
    return c.thread != nullptr;
}

// The pass-through thread ends with the library.
__attribute__((destructor)) void can_end()
{
    can_stop();
}

}  // namespace

BH_EXPORT int32_t InitBrenhollow_BHW(void)
{
    return bh_plain("InitBrenhollow_BHW", 0);
}

BH_EXPORT int32_t CloseBrenhollow_BHW(void)
{
    return bh_plain("CloseBrenhollow_BHW", 0);
}

BH_EXPORT int32_t OpenComm_BHW(const char *config, const uint8_t *mac, BhwHandle *handle, uint8_t flag, uint32_t one)
{
    SimBhwCall c = bh_args(-1);
    c.path = config != nullptr ? config : "";
    c.flag = flag;
    uint8_t m[6] = {};
    for (int i = 0; i < 6 && mac != nullptr; ++i)
        m[i] = mac[i];
    const int32_t n = bh_call("OpenComm_BHW", &c, "%s, %02x:%02x:%02x:%02x:%02x:%02x, %u, %u", c.path, m[0], m[1],
                              m[2], m[3], m[4], m[5], unsigned(flag), unsigned(one));
    if (n == 0 && handle != nullptr)
        *handle = c.handle;
    return n;
}

BH_EXPORT int32_t CloseComm_BHW(BhwHandle h)
{
    const int32_t n = bh_plain("CloseComm_BHW", h);
    if (n == 0)
        can_stop();
    return n;
}

BH_EXPORT const char *GetErrorString_BHW(BhwHandle)
{
    return bh_error_text();
}

BH_EXPORT int32_t GetEvent_BHW(BhwHandle h, uint32_t *state)
{
    return bh_word("GetEvent_BHW", h, state);
}

BH_EXPORT uint8_t HasEvent_BHW(BhwHandle h)
{
    uint8_t pending = 0;
    return bh_word("HasEvent_BHW", h, &pending) == 0 ? pending : 0;
}

BH_EXPORT int32_t CheckForEStopEvent_BHW(BhwHandle h, uint8_t *estop)
{
    return bh_word("CheckForEStopEvent_BHW", h, estop);
}

#ifndef BH_NO_CAN
BH_EXPORT uint8_t RegisterCanEvents_BHW(BhwHandle h, BhwPdoHandler pdo, BhwEmcyHandler emcy)
{
    SimBhwCall c = bh_args(h);
    if (bh_call("RegisterCanEvents_BHW", &c, "%s, %s", pdo ? "pdo" : "null", emcy ? "emcy" : "null") != 0)
        return 0;
    return can_start(pdo, emcy) ? 1 : 0;
}

BH_EXPORT int32_t UnregisterCanEvents_BHW(BhwHandle h)
{
    const int32_t n = bh_plain("UnregisterCanEvents_BHW", h);
    if (n == 0)
        can_stop();
    return n;
}
#endif

#ifndef BH_NO_CONFIG_FILE
BH_EXPORT const char *GetConfigurationFile_BHW(BhwHandle h)
{
    static char config_path[sizeof SimBhwCall::text];   // the answer, which the caller reads after the call
    SimBhwCall c = bh_args(h);
    std::snprintf(config_path, sizeof config_path, "%s", bh_call("GetConfigurationFile_BHW", &c, "%s", "") == 0 ? c.text : "");
    return config_path;
}
#endif
