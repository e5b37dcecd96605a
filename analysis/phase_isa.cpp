// Which instruction set the phase passes use: the machine's best, capped by the environment or a test.
#include "analysis/phase_isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

ph_isa_t machine_best()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return PH_ISA_AVX512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return PH_ISA_AVX2;
#endif
    return PH_ISA_BASELINE;
}

ph_isa_t cap_from_environment()
{
    const char *value = std::getenv(PH_ISA_VARIABLE);
    if (value != nullptr) {
        for (ph_isa_t isa : {PH_ISA_BASELINE, PH_ISA_AVX2, PH_ISA_AVX512}) {
            if (std::strcmp(value, ph_isa_name(isa)) == 0)
                return isa;
        }
    }
    return PH_ISA_AVX512;
}

// Read by every pass, set by a test between maps: relaxed is enough, a map takes the value it finds.
std::atomic<int32_t> &cap()
{
    static std::atomic<int32_t> value{cap_from_environment()};
    return value;
}

}  // namespace

ph_isa_t ph_isa_machine()
{
    static const ph_isa_t best = machine_best();
    return best;
}

ph_isa_t ph_isa()
{
    const int32_t limit = cap().load(std::memory_order_relaxed);
    const ph_isa_t best = ph_isa_machine();
    return best < limit ? best : static_cast<ph_isa_t>(limit);
}

ph_isa_t ph_isa_cap(ph_isa_t limit)
{
    return static_cast<ph_isa_t>(cap().exchange(limit, std::memory_order_relaxed));
}

const char *ph_isa_name(ph_isa_t isa)
{
    switch (isa) {
    case PH_ISA_AVX512:
        return "avx512";
    case PH_ISA_AVX2:
        return "avx2";
    default:
        return "baseline";
    }
}

bool ph_avx2_usable()
{
    return ph_isa() >= PH_ISA_AVX2;
}

bool ph_avx512_usable()
{
    return ph_isa() >= PH_ISA_AVX512;
}
