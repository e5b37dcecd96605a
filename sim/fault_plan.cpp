// Fault plans: counting the calls of a model and choosing the fault that hits one.
#include "sim/fault_plan.h"

#include <cstring>

namespace {

const char *const kKindWords[FAULT_KIND_COUNT] = {
    "none", "drop", "late", "garble", "echo", "nak", "hangup", "noeol", "register", "code",
    "checksum", "length", "report", "gap", "flood", "trickle", "floodafter", "trickleafter",
};

}  // namespace

const char *fp_kind_word(int32_t kind)
{
    return kind >= 0 && kind < FAULT_KIND_COUNT ? kKindWords[kind] : "none";
}

int32_t fp_kind_of(const char *word)
{
    if (word == nullptr)
        return FAULT_NONE;
    for (int32_t k = 1; k < FAULT_KIND_COUNT; ++k) {
        if (std::strcmp(word, kKindWords[k]) == 0)
            return k;
    }
    return FAULT_NONE;
}

void fp_arm(FaultPlan *plan, const SimFault &fault)
{
    std::lock_guard<std::mutex> hold(plan->lock);
    // Room for both first: a plan never holds a fault without its count.
    plan->faults.reserve(plan->faults.size() + 1);
    plan->seen.reserve(plan->seen.size() + 1);
    plan->faults.push_back(fault);
    plan->seen.push_back(0);
}

void fp_clear(FaultPlan *plan)
{
    std::lock_guard<std::mutex> hold(plan->lock);
    plan->faults.clear();
    plan->seen.clear();
}

bool fp_next(FaultPlan *plan, int64_t address, SimFault *hit)
{
    return fp_next_call(plan, nullptr, address, hit);
}

bool fp_next_call(FaultPlan *plan, const char *call, int64_t address, SimFault *hit)
{
    std::lock_guard<std::mutex> hold(plan->lock);
    bool found = false;
    for (size_t i = 0; i < plan->faults.size(); ++i) {
        const SimFault &f = plan->faults[i];
        if (f.address >= 0 && f.address != address)
            continue;
        if (!f.call.empty() && (call == nullptr || f.call != call))
            continue;
        int64_t n = ++plan->seen[i];
        bool inside = n >= f.from && (f.times == 0 || n < f.from + f.times);
        if (inside && !found) {
            // What the fault does, without its entry point's name: asking the plan takes no memory.
            hit->kind = f.kind;
            hit->from = f.from;
            hit->times = f.times;
            hit->value = f.value;
            hit->address = f.address;
            found = true;
        }
    }
    return found;
}
