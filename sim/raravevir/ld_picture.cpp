// The live display's picture file: the display in memory, and the thread that writes it as a PNG
// file from a copy, a few times a second at most.
#include "sim/raravevir/ld_picture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/write_now.h"
#include "sim/raravevir/ld_overlay.h"
#include "sim/raravevir/ld_png.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t WRITE_GAP_MS = 250;          // library time between two writes
constexpr int64_t WRITE_GAP_REAL_MIN_MS = 100;  // and real time, however fast the clock runs

struct Picture {
    std::mutex lock;
    std::condition_variable changed;   // a request, a write done, a wait for the file, the end
    ld_display_t display;
    std::vector<std::array<int32_t, 20>> pending;   // blocks drawn before the first frame
    std::string path;                  // where the next picture goes
    uint64_t asked = 0;                // requests made
    uint64_t done = 0;                 // requests the file shows (or whose writing failed)
    bool at_once = false;              // the next write does not wait for the gap
    int waiting = 0;                   // callers of ld_picture_flush waiting
    bool closed = false;               // the library is going: nothing more is drawn
    std::atomic<bool> ending{false};   // the process is ending: no picture is written any more
    Clock::time_point next_write;      // the gap after the last write ends here
    std::thread writer;
    // The writer's own (the thread's, or the caller's under the lock when no thread could start).
    ld_snapshot_t snapshot;
    std::vector<uint8_t> rgb;
    std::string last_path;             // where the picture was written last
    bool last_failed = false;          // the last write there failed, and was said
};

Picture picture;

// Closes the display under the lock (the entry points draw nothing from then on) and ends the
// writer: once it has written what is pending, or, when the process is ending, at once, with the
// picture being written stopped and its part removed. Waiters for the file are let go.
void close_display(Picture &p, bool ending)
{
    std::thread writer;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.closed = true;
        if (ending)
            p.ending.store(true);
        writer = std::move(p.writer);
    }
    p.changed.notify_all();
    if (writer.joinable())
        writer.join();
    std::lock_guard<std::mutex> guard(p.lock);
    p.done = p.asked;
    p.changed.notify_all();
}

// The acquisition manager's display thread may still hand a frame over while the program exits,
// after this library's statics are being destroyed: the first of them to go (declared after the
// picture) writes what is pending and closes the display.
struct PictureCloser {
    ~PictureCloser() { close_display(picture, false); }
} closer;

// Composes the copy and writes it; a picture that cannot be written is said once, until a write
// succeeds. Without the memory for it the file keeps the last picture: the writer has nobody to
// report to but the error stream.
void write_file(Picture &p, const std::string &path)
{
    int error = 0;
    bool written = false;
    try {
        ld_compose(p.snapshot, &p.rgb);
        written = ld_write_png(path, p.rgb, p.snapshot.width, p.snapshot.height, &error, &p.ending);
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
    }
    if (error == ECANCELED)
        return;   // stopped as the process ends: nothing failed
    const bool same_file = path == p.last_path;
    if (!written && !(same_file && p.last_failed)) {
        // Never waiting on a reader of standard error that does not read: the writer is joined at
        // the console's end, whose bound must not run out here.
        char line[4200];
        std::snprintf(line, sizeof line, "Simulator: cannot write %s: %s\n", path.c_str(), std::strerror(error));
        pl_say_now(line);
    }
    p.last_failed = !written;
    if (!same_file) {
        try {
            p.last_path = path;
        } catch (const std::bad_alloc &) {
            p.last_path.clear();   // the next failure there is said again
        }
    }
}

// Writes the picture as the display stands now. What it is made of is taken under the lock (the
// frame shared, the overlay's drawn pixels copied); it is composed and written with the lock
// released, unless keep_locked (no writer thread: the caller writes).
void write_now(Picture &p, std::unique_lock<std::mutex> &held, bool keep_locked)
{
    const uint64_t asked = p.asked;
    p.at_once = false;
    std::string path;
    bool copied = true;
    try {
        path = p.path;
        ld_take_snapshot(p.display, &p.snapshot);
    } catch (const std::bad_alloc &) {
        copied = false;   // the file keeps the last picture written
    }
    if (!keep_locked)
        held.unlock();
    if (copied)
        write_file(p, path);
    if (!keep_locked)
        held.lock();
    p.done = std::max(p.done, asked);
    p.next_write = Clock::now() + std::chrono::milliseconds(std::max(pl_real_ms(WRITE_GAP_MS), WRITE_GAP_REAL_MIN_MS));
    p.changed.notify_all();
}

void writer_loop()
{
    Picture &p = picture;
    std::unique_lock<std::mutex> held(p.lock);
    for (;;) {
        p.changed.wait(held, [&] { return p.closed || p.asked != p.done; });
        if (p.asked == p.done || p.ending.load())
            return;   // closed, with nothing left to write, or the process is ending
        // Requests coming within the gap are written together at its end, unless the picture is
        // wanted at once, waited for, or the library is going.
        while (!p.at_once && p.waiting == 0 && !p.closed && Clock::now() < p.next_write)
            p.changed.wait_until(held, p.next_write);
        if (p.ending.load())
            return;
        write_now(p, held, false);
    }
}

// Asks for the picture at path (the lock held): written by the writer thread, started at the first
// request; by the caller when no thread can be started.
void request(Picture &p, std::unique_lock<std::mutex> &held, const std::string &path, bool at_once)
{
    if (path != p.path)
        at_once = true;   // a picture named anew gets its first picture at once
    p.path = path;
    p.at_once = p.at_once || at_once;
    ++p.asked;
    if (!p.writer.joinable()) {
        try {
            p.writer = std::thread(writer_loop);
        } catch (const std::system_error &) {
            write_now(p, held, true);
            return;
        }
    }
    p.changed.notify_all();
}

}  // namespace

void ld_picture_frame(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                      int32_t display_h, ld_path_fn path)
{
    // The frame's plane is made before the lock is taken: an overlay command never waits for it.
    ld_plane_t plane = ld_frame_plane(frame, w, h, bits, &display_w, &display_h);
    if (plane == nullptr)
        return;
    Picture &p = picture;
    std::unique_lock<std::mutex> held(p.lock);
    if (p.closed)
        return;
    const bool first = p.display.width == 0;
    ld_show_plane(p.display, std::move(plane), display_w, display_h);
    for (const auto &words : p.pending)
        ld_apply_block(p.display, words.data());
    p.pending.clear();
    request(p, held, path(), first);
}

void ld_picture_graphics(const int32_t *words, ld_path_fn path)
{
    Picture &p = picture;
    std::unique_lock<std::mutex> held(p.lock);
    if (p.closed)
        return;
    if (p.display.width == 0) {
        std::array<int32_t, 20> kept;
        std::memcpy(kept.data(), words, sizeof kept);
        p.pending.push_back(kept);
        return;
    }
    if (ld_apply_block(p.display, words))
        request(p, held, path(), false);
}

void ld_picture_end()
{
    close_display(picture, true);
}

void ld_picture_flush()
{
    Picture &p = picture;
    std::unique_lock<std::mutex> held(p.lock);
    const uint64_t asked = p.asked;
    if (p.done >= asked || !p.writer.joinable())
        return;
    ++p.waiting;
    p.changed.notify_all();
    p.changed.wait(held, [&] { return p.done >= asked; });
    --p.waiting;
}
