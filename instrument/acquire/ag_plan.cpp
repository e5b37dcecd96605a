// The start-bucket plan of the phase gain control: where in the ramp its quality samples begin.
#include <cmath>
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/acquire/ag_gain.h"

namespace {

int32_t store(const std::vector<int32_t> &plan, int32_t *count, mt_vector_t *list)
{
    if (int status = mt_resize_shorts(list, static_cast<uint32_t>(plan.size()), 0))
        return status;
    auto *out = static_cast<int16_t *>(list->data);
    for (size_t i = 0; i < plan.size(); ++i)
        out[i] = static_cast<int16_t>(plan[i]);
    list->count = static_cast<uint32_t>(plan.size());
    *count = static_cast<int32_t>(plan.size());
    return NO_ERROR;
}

}  // namespace

int32_t ag_plan_start_buckets(const sysInfo *, int32_t n_buckets, float fpf, int32_t *count, mt_vector_t *list,
                              uint8_t trace)
{
    int32_t period, group;
    if (std::fabs(fpf - 0.125f) < 0.001f) {
        period = 8;
        group = 1;
        if (trace)
            u_print_hook(" 45 degrees per frame. \n");
    } else if (std::fabs(fpf - 0.25f) < 0.001f) {
        period = 4;
        group = 0;
        if (trace)
            u_print_hook(" 90 degrees per frame. \n");
    } else {
        if (trace) {
            u_print_hook(" Unknown degrees per frame. \n");
            u_print_hook("Unknown AGC sample interval\n");
        }
        return store({0}, count, list);
    }

    // One group per period: its first frame (and at 45 degrees the next one).
    std::vector<int32_t> plan;
    const int32_t periods = n_buckets > 0 ? n_buckets / period : 0;
    for (int32_t k = 0; k < periods; ++k) {
        plan.push_back(k * (period - group));
        if (group == 1)
            plan.push_back(7 * k + 1);
    }
    // Fewer frames than a period leave no group: the whole set is one sample from the start.
    if (plan.empty())
        plan.push_back(0);
    // A set that ends well after the last group gets one more group ending at the last frame.
    const int32_t three_quarters = period * 3 / 4;
    if ((n_buckets - 1) - plan.back() > three_quarters) {
        for (int32_t j = group; j >= 0; --j)
            plan.push_back((n_buckets - 1) - three_quarters - j);
    }
    std::vector<int32_t> unique;
    for (int32_t v : plan) {
        if (unique.empty() || unique.back() != v)
            unique.push_back(v);
    }
    if (trace) {
        u_print_hook("n_buckets: %d\n\n", n_buckets);
        u_print_hook("nIters %d\n", static_cast<int32_t>(unique.size()));
        for (size_t i = 0; i < unique.size(); ++i)
            u_print_hook("StartBucket[%d]: %d\n", static_cast<int32_t>(i), unique[i]);
    }
    return store(unique, count, list);
}
