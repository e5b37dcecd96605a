// The serial host of a device model: its pseudo-terminal under a stable name, the thread that
// reads commands and writes answers, the fault plan that spoils them (or makes the device send junk
// without end) and the log of what came.
// The model survives the program closing and reopening its port; a hang-up makes the line anew.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/event.h"
#include "platform/pty.h"
#include "platform/thread.h"
#include "sim/fault_plan.h"
#include "sim/model_log.h"
#include "sim/serial_model.h"

struct SerialHost {
    int32_t com = 0;
    PlPty pty;
    SerialModel model;
    FaultPlan faults;
    ModelLog log;
    std::string pending;                 // bytes received that make no complete command yet
    int64_t junk_bytes = 0;              // a device gone mad (flood, trickle): junk bytes it sends
    int64_t junk_every_ms = 0;           // every so many ms of world time (0: none)
    int64_t junk_next_ms = 0;            // when next (library clock)
    int64_t junk_last_ms = 0;            // when junk last went to the line (or found it full)
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> lost_commands{0};   // what it was given and lost: memory ran out, or the model failed
    PlEvent *stop_event = nullptr;
    PlThread *thread = nullptr;
};

// Opens the line (its name: link) and starts the thread; null with *error set when the line
// cannot be made (the model is destroyed then). Memory that runs out on the way destroys the model
// and what was made of the line too, and the std::bad_alloc goes on to the caller.
SerialHost *sh_start(int32_t com, const std::string &link, const SerialModel &model, std::string *error);
// Stops the thread, and logs after the note "(unread when the world stopped)" the commands that
// reached the line and the model never read (it was holding back a late answer): what was sent is in
// the log, whatever the model made of it. Takes no memory it cannot do without. The line stays.
void sh_halt(SerialHost *host);
// Stops the thread (sh_halt), closes the line and destroys the model.
void sh_stop(SerialHost *host);
