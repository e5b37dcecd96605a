// Square-sum table: entry k holds the sum of the squares 1 .. k.
#include "analysis/sumsq_table.h"

#include <cstdint>

namespace {

double sumsq_tab[SUMSQ_TABLE_SIZE];
bool sumsq_built = false;

}  // namespace

void init_sumsq_table()
{
    if (sumsq_built)
        return;
    sumsq_tab[0] = 0.0;
    for (int32_t k = 1; k < SUMSQ_TABLE_SIZE; ++k)
        sumsq_tab[k] = sumsq_tab[k - 1] + static_cast<double>(k * k);  // k*k < 2^31
    sumsq_built = true;
}

const double *sumsq_table()
{
    init_sumsq_table();
    return sumsq_tab;
}
