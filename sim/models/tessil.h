// The Tessil motion controller on a serial line: two-letter commands ended by a checksum character
// and a line feed, acknowledged with ACK ("\x06F") or NAK ("\x15U") and answered with reply lines
// ("RS 2 2 2 2 2 2 2" and their checksum character, ended by a carriage return); up to six axes,
// each driving an axis of the world's stage.
//
// What the protocol leaves open, as this model does it:
// - Step counts: count = (stage position - origin) x the stage axis's steps. The origin is where the
//   axis stood at power-on; FH moves the axis to its home switch, makes that place count 0 and then
//   answers "FH <axis> 1" (0 when the axis has no home switch: it runs to its lower end instead).
//   ZH <n> (the axis driving the stage's "z") gives the place it stands on, at a limit switch, the
//   count n - 0x7FFFFF and answers "ZH 0" (18 when it stands on no limit switch).
// - Speeds: the stage's own until AR sets the velocity register; then register x 8e6 / (mult x
//   32768) steps per second.
// - Status (RS) per axis: 1 moving, 2 standing, 3 standing after an error (RE: 18 at a limit switch,
//   99 stalled), 4 no such axis, 5 a refused move (17 absolute without home, 22 under joystick
//   control), 6 under joystick control, 7 kill switch; the controller's: 2, or 7 with the kill
//   switch (RE 21).
// - Position reports (RP with the six counts) every 500 ms of world time while PE has them on.
//
// Faults: nak (the command refused and not done), noeol (the answer's last line end left out), code
// (the number of FH's result, ZH's error or RE's controller error), echo (the command echoed before
// the answer); the host carries out drop, late, garble, hangup, flood and trickle, and a dropped FH
// never answers.
// Settings (sim_device_set): "crlf" 1 ends lines with CR LF; "unexpected" n puts a stray line
// before each of the next n answers; "send_ep", "send_el", "send_rp" n and "send_rf" <key> send
// lines on their own at the next tick; "stall" <axis> (-1 none) makes that axis's next move stall;
// "kill_switch" 0/1; "home_silent" 0/1 acknowledges FH without ever answering it; "home_time" <ms>
// answers FH no sooner than that long after the command, however near home the axis stood;
// "firmware_major", "firmware_minor", "config_major", "config_minor" change what RR and RC answer.
// States: "count<i>", "position<i>" (stage units), "homed<i>", "mode<i>", "joystick<i>",
// "velocity<i>", "moving<i>", "pos_report".
#pragma once

#include "sim/model_registry.h"

// The kind as the world's model table lists it ("Tessil": a serial model with the keys
// `firmware`, `config`, `axes` and `homed`).
extern const ModelKind kTessilKind;
