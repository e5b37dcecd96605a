// Fixed sine and cosine tables of one full turn in 2,048 steps (Q15).
#include "analysis/trig_tables.h"

#include <cmath>
#include <numbers>

namespace {

int32_t sine_tab[FFT_TABLE_STEPS + 1];
int32_t cosine_tab[FFT_TABLE_STEPS + 1];
bool tables_built = false;

}  // namespace

void fft_init_tables()
{
    if (tables_built)
        return;
    for (int i = 0; i <= FFT_TABLE_STEPS; ++i) {
        const double theta = 2.0 * std::numbers::pi * i / FFT_TABLE_STEPS;
        // A static_cast truncates toward zero, as the tables are defined.
        sine_tab[i] = static_cast<int32_t>(32768.0 * std::sin(theta));
        cosine_tab[i] = static_cast<int32_t>(32768.0 * std::cos(theta));
    }
    tables_built = true;
}

const int32_t *fft_sine_table()
{
    fft_init_tables();
    return sine_tab;
}

const int32_t *fft_cosine_table()
{
    fft_init_tables();
    return cosine_tab;
}
