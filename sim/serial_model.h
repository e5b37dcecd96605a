// What a serial device model offers the serial host that carries it: where a command ends in the
// bytes received, the answer to one command, and its settings and state by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pty.h"
#include "sim/fault_plan.h"

struct SerialModel {
    void *state = nullptr;
    // The length of the first complete command at the front of the input; 0 while incomplete.
    size_t (*command_length)(void *state, const std::string &pending) = nullptr;
    // The bytes that answer one command. fault is the fault that hits this command, or null: the
    // model shapes the kinds that depend on its protocol (echo, nak, noeol, code, checksum, length,
    // report); the host carries out the others (drop, late, garble, hangup, gap, flood, trickle) on
    // whatever the model answers.
    std::string (*answer)(void *state, const std::string &command, const SimFault *fault) = nullptr;
    // Bytes the model sends now without being asked (reports, a move's end), asked at every tick
    // of its host; null or "" when it has none.
    std::string (*unasked)(void *state) = nullptr;
    // Whether the device hears a line set up this way (a device on the wrong baud rate or
    // framing receives nothing it can read and stays silent); null: any line.
    bool (*line_ok)(void *state, const PlPtyLine &line) = nullptr;
    int32_t (*set)(void *state, const std::string &setting, double value) = nullptr;
    int32_t (*state_of)(void *state, const std::string &name, double *value) = nullptr;
    void (*destroy)(void *state) = nullptr;
};
