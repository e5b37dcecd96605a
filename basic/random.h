// The interpreter's random generator, shared by randomize and rnd: values 0 to 32767.
#pragma once

#include <cstdint>

void BasicSeedRandom(uint32_t seed);
// The next value, 0 to 32767.
int32_t BasicRandom();
