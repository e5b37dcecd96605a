// Driver of the linearity references: reads commands on standard input and prints the results of
// dg_poly_fit ("fit ncoef n" then n x y pairs), pzl_dft_line ("dft n f" then n samples) and
// pzl_line_fft ("fft n" then n samples), one result line each.
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/diagnostics/dg_poly_fit.h"
#include "console/diagnostics/pzl_process.h"
#include "core/matrix.h"

int main()
{
    char command[16];
    while (std::scanf("%15s", command) == 1) {
        if (std::strcmp(command, "fit") == 0) {
            int ncoef = 0, n = 0;
            if (std::scanf("%d %d", &ncoef, &n) != 2)
                return 1;
            std::vector<mt_pair_t> pairs(n > 0 ? n : 1);
            for (int i = 0; i < n; ++i)
                if (std::scanf("%f %f", &pairs[i].x, &pairs[i].y) != 2)
                    return 1;
            mt_vector_t points{static_cast<uint32_t>(n), static_cast<uint32_t>(n), pairs.data()};
            double coef[4] = {}, rms = 0.0;
            int status = dg_poly_fit(&points, ncoef, coef, &rms);
            std::printf("%d %.17g %.17g %.17g %.17g %.17g\n", status, coef[0], coef[1], coef[2], coef[3], rms);
        } else {
            int n = 0;
            double f = 0.0;
            bool dft = std::strcmp(command, "dft") == 0;
            if (std::scanf("%d", &n) != 1 || (dft && std::scanf("%lf", &f) != 1))
                return 1;
            std::vector<int16_t> line(n > 0 ? n : 1);
            for (int i = 0; i < n; ++i) {
                int v = 0;
                if (std::scanf("%d", &v) != 1)
                    return 1;
                line[i] = static_cast<int16_t>(v);
            }
            if (dft) {
                int32_t used = 0;
                float magnitude = 0, phase = 0;
                pzl_dft_line(line.data(), n, &used, f, &magnitude, &phase);
                std::printf("%d %.9g %.9g\n", used, magnitude, phase);
            } else {
                double fringes = 0.0;
                float spectrum[PZL_SPECTRUM_SIZE];
                int status = pzl_line_fft(pzl_state(), line.data(), n, &fringes, spectrum);
                std::printf("%d %.17g\n", status, fringes);
            }
        }
    }
    return 0;
}
