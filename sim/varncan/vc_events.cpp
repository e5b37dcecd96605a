// The substitute's callback thread: it takes what the world's CAN nodes send every few
// milliseconds, keeps the PDOs whose COB-ID the program registered, and calls the program back on
// its own thread, as the real library does.
#include "sim/varncan/vc_events.h"

#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "sim/link/sl_world.h"

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(2);
constexpr int32_t kTakeMax = 64;
constexpr size_t kReceivedMax = 4096;    // a program that never fetches loses the oldest

struct Events {
    std::mutex lock;                     // registrations and received PDOs
    std::set<uint32_t> registered;
    // The PDOs received and not yet fetched, oldest first, in room made with the library.
    std::vector<VcPdo> received = std::vector<VcPdo>(kReceivedMax);
    size_t first = 0, count = 0;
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

// Keeps a PDO received, the oldest giving way when the room is full. e.lock held.
void keep(Events &e, const VcPdo &p, int32_t *overrun)
{
    if (e.count == e.received.size()) {
        e.first = (e.first + 1) % e.received.size();
        --e.count;
        *overrun = 1;
    }
    e.received[(e.first + e.count) % e.received.size()] = p;
    ++e.count;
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
            keep(e, p, &overrun);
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
        // Nothing here takes memory; a callback of the program's that lets a failure out ends that
        // round, never the thread.
        try {
            if (const SlWorld *world = sl_world())
                deliver(*e, world);
        } catch (const std::exception &) {
        }
    }
}

}  // namespace

bool vc_register_pdo(uint32_t cob_id)
{
    try {
        Events &e = events();
        std::lock_guard<std::mutex> hold(e.lock);
        e.registered.insert(cob_id);
        return true;
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    }
}

void vc_unregister_pdos()
{
    try {
        Events &e = events();
        std::lock_guard<std::mutex> hold(e.lock);
        e.registered.clear();
        e.first = e.count = 0;
    } catch (const std::bad_alloc &) {
        // The library was never set up: nothing is registered.
    }
}

bool vc_set_callbacks(VcPdoCallback pdo, VcEmcyCallback emcy)
{
    Events *e = nullptr;
    try {
        e = &events();
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;   // as the C library leaves it when its memory is refused
        return pdo == nullptr && emcy == nullptr;   // no library set up: no thread runs
    }
    std::lock_guard<std::mutex> hold(e->thread_lock);
    if (e->thread.joinable()) {
        {
            std::lock_guard<std::mutex> wake(e->wake_lock);
            e->stop = true;
        }
        e->wake.notify_all();
        e->thread.join();
        e->stop = false;
    }
    e->pdo_cb = pdo;
    e->emcy_cb = emcy;
    if (pdo == nullptr && emcy == nullptr)
        return true;
    try {
        e->thread = std::thread(run, e);
    } catch (const std::exception &) {
        // No thread (no memory for it): no callback will come.
        e->pdo_cb = nullptr;
        e->emcy_cb = nullptr;
        errno = ENOMEM;
        return false;
    }
    return true;
}

bool vc_take_pdo(VcPdo *pdo)
{
    try {
        Events &e = events();
        std::lock_guard<std::mutex> hold(e.lock);
        if (e.count == 0)
            return false;
        *pdo = e.received[e.first];
        e.first = (e.first + 1) % e.received.size();
        --e.count;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
