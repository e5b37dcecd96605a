// The joystick and position-report stacks of a motion record: saving a state and applying another,
// restoring the last one, and the joystick flags of the axes.
#include <climits>
#include <cstdlib>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"

int64_t mc_pos_report_time_ms = INT64_MIN / 2;   // never

namespace {

constexpr int32_t kGrowth = 10;

// Grows a stack byte array by ten entries when the next push would not fit; prints the new size
// under the caller's name when a stack existed before.
int32_t make_room(uint8_t **stack, int32_t index, int32_t *size, const char *name)
{
    if (index + 1 < *size)
        return 0;
    const bool existed = *stack != nullptr;
    auto *grown = static_cast<uint8_t *>(std::realloc(*stack, size_t(*size + kGrowth)));
    if (grown == nullptr)
        return ERR_NO_MEM;
    *stack = grown;
    *size += kGrowth;
    if (existed)
        u_print_hook("%s: stack size has increased to %d\n", name, *size);
    return 0;
}

// Takes the top entry off a stack (the index lowered): 0 with *taken set, 0 with nothing taken
// when the stack is empty or missing (its line printed), ERR_INTERNAL_WX for an index beyond it.
// stack_word names the stack in the missing line ("joystick_stack", "stack").
int32_t take_top(const uint8_t *stack, int32_t *index, int32_t size, const char *name, const char *stack_word,
                 uint8_t *entry, bool *taken)
{
    *taken = false;
    if (*index < 0) {
        u_print_hook("%s: invalid stack index %d\n", name, *index);
        return 0;
    }
    if (*index >= size) {
        u_print_hook("%s: stack index %d >= stack size %d\n", name, *index, size);
        return ERR_INTERNAL_WX;
    }
    if (stack == nullptr) {
        u_print_hook("%s: %s is NULL\n", name, stack_word);
        return 0;
    }
    *entry = stack[*index];
    --*index;
    *taken = true;
    return 0;
}

// Queues the switch of every axis whose bit differs and executes the queue; *queued tells whether
// queuing began.
int32_t apply_mask(motionCtrlInfo *mci, uint8_t wanted, const char *name, bool *queued)
{
    const uint8_t current = mci->joy_mask;
    if (wanted == current)
        return 0;
    if (wanted == 0)
        return mc_dispatch.disable_joystick(mci, MC_ALL_AXES);
    if (wanted == MC_JOY_ALL)
        return mc_dispatch.enable_joystick(mci, MC_ALL_AXES);
    for (uint16_t axis = 0; axis < MC_N_AXES; ++axis) {
        const uint8_t bit = uint8_t(1u << axis);
        if (((wanted ^ current) & bit) == 0)
            continue;
        *queued = true;
        if (int32_t st = mc_dispatch.queue_joystick(mci, axis, (wanted & bit) ? 0 : 1)) {
            u_print_hook("%s: error queuing joysticks, axis %d\n", name, axis);
            return st;
        }
    }
    if (int32_t st = mc_dispatch.queue_joystick(mci, 0, 2)) {
        u_print_hook("%s: error executing queue_joystick\n", name);
        return st;
    }
    return 0;
}

// The failure lines of a push, pop or restore, and the queue cleared when queuing had begun.
int32_t failed(motionCtrlInfo *mci, int32_t st, const char *name, bool queued)
{
    u_print_hook("%s() failed - %s\n", name, err_name(st));
    if (queued) {
        if (int32_t cleared = mc_dispatch.queue_joystick(mci, 0, 3))
            u_print_hook("%s() failed clearing joystick queue - %s\n", name, err_name(cleared));
    }
    return st;
}

}  // namespace

int32_t mc_push_joystick(motionCtrlInfo *mci, uint8_t mask)
{
    if (mci->joy_stack_index < -1) {
        u_print_hook("mc_push_joystick: invalid stack index %d\n", mci->joy_stack_index);
        mci->joy_stack_index = -1;
        return 0;
    }
    if (int32_t st = make_room(&mci->joystick_stack, mci->joy_stack_index, &mci->joy_stack_size, "mc_push_joystick"))
        return failed(mci, st, "mc_push_joystick", false);
    const uint8_t previous = mci->joy_mask;
    bool queued = false;
    if (int32_t st = apply_mask(mci, mask, "mc_push_joystick", &queued))
        return failed(mci, st, "mc_push_joystick", queued);
    mci->joystick_stack[++mci->joy_stack_index] = previous;
    return 0;
}

int32_t mc_pop_joystick(motionCtrlInfo *mci)
{
    uint8_t wanted = 0;
    bool taken = false;
    if (int32_t st = take_top(mci->joystick_stack, &mci->joy_stack_index, mci->joy_stack_size, "mc_pop_joystick",
                              "joystick_stack", &wanted, &taken))
        return st;
    if (!taken)
        return 0;
    bool queued = false;
    if (int32_t st = apply_mask(mci, wanted, "mc_pop_joystick", &queued))
        return failed(mci, st, "mc_pop_joystick", queued);
    return 0;
}

int32_t mc_restore_joystick(motionCtrlInfo *mci, const uint8_t flags[8])
{
    bool all = true;
    for (int32_t i = 0; i < MC_N_AXES; ++i)
        all = all && flags[i];
    if (all) {
        if (int32_t st = mc_dispatch.enable_joystick(mci, MC_ALL_AXES))
            return failed(mci, st, "mc_restore_joystick", false);
        return 0;
    }
    bool queued = false;
    const int32_t axes = mc_dispatch.get_num_axes();
    for (uint16_t axis = 0; axis < MC_N_AXES && axis < axes; ++axis) {
        if (!flags[axis])
            continue;
        queued = true;
        if (int32_t st = mc_dispatch.queue_joystick(mci, axis, 0)) {
            u_print_hook("mc_restore_joystick: error queuing joysticks, axis %d\n", axis);
            return failed(mci, st, "mc_restore_joystick", queued);
        }
    }
    if (int32_t st = mc_dispatch.queue_joystick(mci, 0, 2)) {
        u_print_hook("mc_restore_joystick: error executing queue_joystick\n");
        return failed(mci, st, "mc_restore_joystick", queued);
    }
    return 0;
}

void mc_get_joystick_flags(const motionCtrlInfo *mci, uint8_t flags[8])
{
    for (int32_t i = 0; i < MC_N_AXES; ++i)
        flags[i] = mci->axis[i].joy_on;
}

uint32_t mc_joystick_all_off(const motionCtrlInfo *mci)
{
    for (int32_t i = 0; i < MC_N_AXES; ++i) {
        if (mci->axis[i].exists && mci->axis[i].joy_on)
            return 0;
    }
    return 1;
}

int32_t mc_push_pos_report(motionCtrlInfo *mci, uint8_t on)
{
    if (mci->pos_stack_index < -1) {
        u_print_hook("mc_push_pos_report: invalid stack index %d\n", mci->pos_stack_index);
        mci->pos_stack_index = -1;
    }
    if (int32_t st = make_room(&mci->pos_report_stack, mci->pos_stack_index, &mci->pos_stack_size,
                               "mc_push_pos_report"))
        return st;
    const uint8_t previous = mci->pos_report;
    if (int32_t st = on ? mc_dispatch.enable_pos_report(mci) : mc_dispatch.disable_pos_report(mci))
        return st;
    mci->pos_report_stack[++mci->pos_stack_index] = previous;
    return 0;
}

int32_t mc_pop_pos_report(motionCtrlInfo *mci)
{
    uint8_t on = 0;
    bool taken = false;
    if (int32_t st = take_top(mci->pos_report_stack, &mci->pos_stack_index, mci->pos_stack_size, "mc_pop_pos_report",
                              "stack", &on, &taken))
        return st;
    if (!taken)
        return 0;
    return on ? mc_dispatch.enable_pos_report(mci) : mc_dispatch.disable_pos_report(mci);
}
