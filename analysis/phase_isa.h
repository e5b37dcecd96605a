// Which instruction set the phase passes use: the best this machine has, capped for tests and benchmarks.
#pragma once

#include <cstdint>

// The instruction sets of the phase passes, narrowest first. The cap chooses among the hand-written passes
// (the phase map alone); the block routines (with a modulation map, and the baseline road) are loops the
// compiler builds for each set, and the loader picks the machine's best of those whatever the cap.
enum ph_isa_t : int32_t {
    PH_ISA_BASELINE = 0,  // no hand-written pass: the block routines
    PH_ISA_AVX2 = 1,      // AVX2 and FMA: the fused passes eight pixels a step
    PH_ISA_AVX512 = 2,    // AVX-512 F, BW, VL and DQ as well: sixteen pixels a step
};

// The environment variable that caps the instruction set a process starts with: "baseline", "avx2" or
// "avx512" (read once, at the first phase map; anything else leaves the machine's best). It lets a machine
// with AVX-512 run and time the passes a machine without it runs.
constexpr const char PH_ISA_VARIABLE[] = "TINKRA_PHASE_ISA";

// The instruction set the passes use now: the machine's best, at most the cap.
ph_isa_t ph_isa();
// The best the machine has, whatever the cap.
ph_isa_t ph_isa_machine();
// Sets the cap (tests run every road on one machine); returns the cap it replaces.
ph_isa_t ph_isa_cap(ph_isa_t cap);
// "baseline", "avx2" or "avx512".
const char *ph_isa_name(ph_isa_t isa);

// Whether the passes use AVX2 (with FMA), and AVX-512 as well.
bool ph_avx2_usable();
bool ph_avx512_usable();
