// The substitute's callback thread: it takes what the world's CAN nodes send every few
// milliseconds, keeps the PDOs whose COB-ID the program registered, and calls the program back on
// its own thread, as the real library does.
#include "sim/varncan/vc_events.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "sim/link/sl_world.h"

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(2);
constexpr int32_t kTakeMax = 64;
constexpr size_t kReceivedMax = 4096;    // a program that never fetches loses the oldest

struct Events {
    std::mutex lock;                     // registrations and received PDOs
    std::set<uint32_t> registered;
    std::deque<VcPdo> received;
    std::mutex thread_lock;              // starting and stopping the thread
    std::thread thread;
    std::mutex wake_lock;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<VcPdoCallback> pdo_cb{nullptr};
    std::atomic<VcEmcyCallback> emcy_cb{nullptr};
};

Events &events()
{
    static Events *e = new Events;   // never destroyed: the thread may still run at exit
    return *e;
}

void deliver(Events &e, const SlWorld *world)
{
    SimCanPdo pdos[kTakeMax];
    int32_t overrun = 0;
    const int32_t n = world->can_take_pdos(pdos, kTakeMax, &overrun);
    int32_t kept = 0;
    {
        std::lock_guard<std::mutex> hold(e.lock);
        for (int32_t i = 0; i < n; ++i) {
            if (e.registered.count(pdos[i].cob_id) == 0)
                continue;
            VcPdo p{};
            p.cob_id = pdos[i].cob_id;
            p.length = pdos[i].length;
            p.stamp_ms = uint32_t(world->world_us() / 1000);
            for (int k = 0; k < 8; ++k)
                p.data[k] = pdos[i].data[k];
            if (e.received.size() >= kReceivedMax) {
                e.received.pop_front();
                overrun = 1;
            }
            e.received.push_back(p);
            ++kept;
        }
    }
    VcPdoCallback pdo_cb = e.pdo_cb.load();
    if (pdo_cb != nullptr && (kept > 0 || overrun != 0))
        pdo_cb(kept, overrun);
    SimCanEmcy emcy[kTakeMax];
    const int32_t m = world->can_take_emcy(emcy, kTakeMax);
    VcEmcyCallback emcy_cb = e.emcy_cb.load();
    for (int32_t i = 0; i < m && emcy_cb != nullptr; ++i)
        emcy_cb(emcy[i].node, emcy[i].code, emcy[i].data, uint8_t(emcy[i].flag));
}

void run(Events *e)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(e->wake_lock);
            if (e->wake.wait_for(hold, kPollPeriod, [e] { return e->stop; }))
                return;
        }
        if (const SlWorld *world = sl_world())
            deliver(*e, world);
    }
}

}  // namespace

void vc_register_pdo(uint32_t cob_id)
{
    Events &e = events();
    std::lock_guard<std::mutex> hold(e.lock);
    e.registered.insert(cob_id);
}

void vc_unregister_pdos()
{
    Events &e = events();
    std::lock_guard<std::mutex> hold(e.lock);
    e.registered.clear();
    e.received.clear();
}

void vc_set_callbacks(VcPdoCallback pdo, VcEmcyCallback emcy)
{
    Events &e = events();
    std::lock_guard<std::mutex> hold(e.thread_lock);
    if (e.thread.joinable()) {
        {
            std::lock_guard<std::mutex> wake(e.wake_lock);
            e.stop = true;
        }
        e.wake.notify_all();
        e.thread.join();
        e.stop = false;
    }
    e.pdo_cb = pdo;
    e.emcy_cb = emcy;
    if (pdo != nullptr || emcy != nullptr)
        e.thread = std::thread(run, &e);
}

bool vc_take_pdo(VcPdo *pdo)
{
    Events &e = events();
    std::lock_guard<std::mutex> hold(e.lock);
    if (e.received.empty())
        return false;
    *pdo = e.received.front();
    e.received.pop_front();
    return true;
}
