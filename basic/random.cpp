// The interpreter's random generator: a linear congruential generator with 15-bit results.
#include "basic/random.h"

namespace {

uint32_t state = 1;

}  // namespace

void BasicSeedRandom(uint32_t seed)
{
    state = seed;
}

int32_t BasicRandom()
{
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}
