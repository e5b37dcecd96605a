// Fault plans of the simulated devices: which calls of a model go wrong, and how. Every model
// (serial boards, register boards, substitutes) keeps one plan and asks it once per call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum SimFaultKind : int32_t {
    FAULT_NONE = 0,
    FAULT_DROP,         // "drop": no answer at all
    FAULT_LATE,         // "late": the answer comes after value ms of world time
    FAULT_GARBLE,       // "garble": the answer's bytes are spoilt
    FAULT_ECHO,         // "echo": a wrong echo of the command
    FAULT_NAK,          // "nak": the command is refused
    FAULT_HANGUP,       // "hangup": the line drops instead of an answer
    FAULT_NO_LINE_END,  // "noeol": the last line of the answer lacks its line end
    FAULT_REGISTER,     // "register": a register access fails (errno value, EIO when 0)
    FAULT_CODE,         // "code": the call returns the given code (value)
    FAULT_CHECKSUM,     // "checksum": the answer's checksum is wrong
    FAULT_LENGTH,       // "length": the answer's LEN byte is value (its frame made to fit when 2 to 127)
    FAULT_REPORT,       // "report": a report of code value % 256 comes first (value / 256 of them, at least 1)
    FAULT_GAP,          // "gap": value ms pass between the answer's bytes
    FAULT_FLOOD,        // "flood": no answer, and from then on value junk bytes every 5 ms, without end
    FAULT_TRICKLE,      // "trickle": no answer, and from then on a junk byte every value ms, without end
    FAULT_FLOOD_AFTER,  // "floodafter": the answer, and from then on the junk of a flood
    FAULT_TRICKLE_AFTER,// "trickleafter": the answer, and from then on the junk of a trickle
    FAULT_KIND_COUNT
};

// One fault: it counts the calls that match it (all calls, or the accesses of one register) and
// hits the from-th of them and the times - 1 after it (times 0: every one from then on).
struct SimFault {
    int32_t kind = FAULT_NONE;
    int64_t from = 1;       // first matching call that goes wrong, counted from 1 when armed
    int64_t times = 1;      // how many calls go wrong; 0 = all from the first on
    int64_t value = 0;      // delay in ms (late), error code (code, register), bytes or ms (flood, trickle and
                            // their "after" kinds)
    int64_t address = -1;   // register faults: the register, -1 any; frame faults: the frame
    std::string call;       // substitutes: the entry point it hits ("" any)
};

struct FaultPlan {
    std::mutex lock;
    std::vector<SimFault> faults;
    std::vector<int64_t> seen;   // matching calls counted per fault
};

// The word of a kind ("drop", "late", ...) and back; FAULT_NONE for an unknown word.
const char *fp_kind_word(int32_t kind);
int32_t fp_kind_of(const char *word);
// Adds a fault to the plan.
void fp_arm(FaultPlan *plan, const SimFault &fault);
// Forgets every fault of the plan.
void fp_clear(FaultPlan *plan);
// Counts one call (to the register address, or -1 for a call that is no register access) and
// tells whether a fault hits it: true with *hit filled by the first fault that does (all but its
// call's name). Takes no memory.
bool fp_next(FaultPlan *plan, int64_t address, SimFault *hit);
// The same for a call of a substitute's entry point: faults naming another entry point neither hit
// nor count it.
bool fp_next_call(FaultPlan *plan, const char *call, int64_t address, SimFault *hit);
