// The PMAC motion controller board as the PMAC communication substitute reaches it: its variables
// (I, M, P, Q), the motion program the instrument maker runs on it (the action protocol, moves,
// homing, joysticks, clamps, focus switches), its text commands (stop, display), and the
// characters it sends unasked, with which it signals the program's armed event.
//
// What the board program leaves open, as this model does it:
// - Variables never set read as the caller's default; P1, P2 are the firmware, P3 to P6 the
//   configuration name (four characters each, first in the low byte), P7, P8 its version, M1008 the
//   power-on switches.
// - Actions: the host writes P952 := 1, P951 := parameter, P950 := code; the board flips the
//   acknowledge toggle P953 between 1 and 2, sets P30 to the action (11 while homing) and keeps the
//   busy word P31 set for `busy_ms` of world time (a homing run until it ends). 4 vector motion, 5
//   end of a stopped homing run, 6 stop, 9 joysticks (P71 enable mask, P72 selection), 14 homing
//   (P21 find-home mask; P22 home done, P23 home OK, Mxx45 home complete as each motor arrives),
//   24 clamp (P73 clamp mask, P74 selection; Mxx97 bit 2 set while released, motors with `park`).
// - Moves: Pxx50 the target in steps (Pxx52 1 absolute, 0 relative), Pxx63 := 1 starts it (held while
//   P28 = 1, started when P28 returns to 0, cancelled by Pxx63 := 0). Ixx16 sets the speed
//   (Ixx16 x 1000 steps a second). Pxx67 the position in steps, Pxx59 the status (1 moving, 2
//   standing, 3 error, 6 joystick, 7 kill switch), Pxx58 the error (18 at a limit switch).
// - Commands: "&n A" stops the motors, the single character 0x01 stops every motor; DISPLAY "<text>"
//   shows the text (state "display" is its length; the log has it).
// - P86 follows P87 (bit 0) and M987 (bit 2, set by 1, cleared by -1).
//
// Settings (sim_device_set): "send" c sends the character c unasked; "reply_char" c puts c into the
// next reply; "toggle_stuck" 0/1 never flips the toggle; "toggle_zero" 0/1 reads it as 0;
// "busy_forever" 0/1; "busy_ms" n; "home_never_done" 0/1 leaves P22 short of the run's last motor;
// "home_ok_lacks" n leaves motor n out of P23 (its Mxx45 still set; 0 none); "kill_switch" 0/1 (P27
// = 21); "clamp_stuck" 0/1 and "joystick_stuck" 0/1 make clamps and joysticks not follow;
// "firmware_major", "firmware_minor"; "miss" n ends every move n counts above its target (below
// for n < 0). States: "open", "position<n>" (stage units of motor n),
// "count<n>", "joystick<n>", "homed<n>", "park<n>", "toggle", "busy", "display", "queued" (characters
// waiting), "var:<letter><number>".
#pragma once

#include "sim/model_registry.h"

// "PMAC": a board carried by the PMAC communication substitute, named "PMAC<board>" in the world.
extern const ModelKind kPmacKind;

struct World;
struct PmacModel;

// The board of the world device, for the world's entry points (null when the device is no board).
PmacModel *pmac_model_of(World *world, uint32_t device);
int32_t pmac_open(PmacModel *m);
int32_t pmac_close(PmacModel *m);
double pmac_get(PmacModel *m, char letter, uint32_t number, double fallback);
void pmac_set(PmacModel *m, char letter, uint32_t number, double value);
std::string pmac_command(PmacModel *m, const std::string &command);
bool pmac_ready(PmacModel *m);
int32_t pmac_next_char(PmacModel *m);
void pmac_push_char(PmacModel *m, int32_t character);
void pmac_arm(PmacModel *m, void *event);
