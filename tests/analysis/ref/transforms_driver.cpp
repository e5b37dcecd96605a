// Test driver for the transform reference check: reads commands and their
// whitespace-separated numbers on standard input, runs our transforms, prints
// the results, one command after another (one process for every case keeps
// the check fast).
//
// input: CMD ARGS... DATA..., repeated
//   fft N DIMS SCALE          2*count floats in (re..., im...), out the same
//   fixfft N DIR GUARD        N re, N im ints in; out exponent, re..., im...
//   filter WIDTH LEN FILL     WIDTH 16-bit values in; out WIDTH slopes
//   resample_line M N         M ints in; out N ints
//   rotate90 W H ANGLE        W*H ints in (rows); out the turned rows
//   spectra N PHASE_RES FACTOR  N*N phases in; out col max, row max, 2048 col, 2048 row powers
//   apodize TYPE N            N floats in; out N floats
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/apodize.h"
#include "analysis/fft.h"
#include "analysis/fixfft.h"
#include "analysis/fringe_locate.h"
#include "analysis/projection.h"
#include "analysis/resample.h"
#include "analysis/rotate.h"
#include "core/matrix.h"

namespace {

template <typename T>
std::vector<T> read_n(size_t n)
{
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i) {
        double d = 0;
        if (std::scanf("%lf", &d) != 1) {
            std::fprintf(stderr, "short input\n");
            std::exit(2);
        }
        v[i] = static_cast<T>(d);
    }
    return v;
}

int next_int()
{
    return read_n<int>(1)[0];
}

double next_double()
{
    return read_n<double>(1)[0];
}

int run_one(const char *cmd)
{
    if (!std::strcmp(cmd, "fft")) {
        const int n = next_int(), dims = next_int(), scale = next_int();
        const size_t count = dims == 1 ? n : static_cast<size_t>(n) * n;
        auto re = read_n<float>(count);
        auto im = read_n<float>(count);
        const int st = fft_2d_block(re.data(), im.data(), n, dims, static_cast<uint8_t>(scale));
        std::printf("%d\n", st);
        for (float v : re)
            std::printf("%.9g\n", v);
        for (float v : im)
            std::printf("%.9g\n", v);
    } else if (!std::strcmp(cmd, "fixfft")) {
        const int n = next_int(), dir = next_int(), guard = next_int();
        auto re = read_n<int32_t>(n);
        auto im = read_n<int32_t>(n);
        fft_make_twiddles(static_cast<uint8_t>(dir), static_cast<int16_t>(n));
        fft_make_bitrev(static_cast<int16_t>(n));
        uint16_t ex = 0;
        fft_radix2(re.data(), im.data(), static_cast<int16_t>(n), static_cast<int16_t>(guard), &ex, 0);
        std::printf("%d\n", ex);
        for (int32_t v : re)
            std::printf("%d\n", v);
        for (int32_t v : im)
            std::printf("%d\n", v);
    } else if (!std::strcmp(cmd, "filter")) {
        const int w = next_int(), len = next_int(), fill = next_int();
        auto row = read_n<uint16_t>(w);
        std::vector<int32_t> out(w);
        fr_filter_row(row.data(), out.data(), static_cast<uint16_t>(fill), w, len);
        for (int32_t v : out)
            std::printf("%d\n", v);
    } else if (!std::strcmp(cmd, "resample_line")) {
        const int m = next_int(), n = next_int();
        auto in = read_n<int32_t>(m);
        std::vector<int32_t> out(n);
        mt_resample_line(in.data(), out.data(), m, n);
        for (int32_t v : out)
            std::printf("%d\n", v);
    } else if (!std::strcmp(cmd, "rotate90")) {
        const int w = next_int(), h = next_int(), angle = next_int();
        mt_matrix_t src, dst;
        mt_init_map32(&src);
        mt_init_map32(&dst);
        src.window = Window{7, 3, static_cast<int16_t>(w), static_cast<int16_t>(h)};
        if (mt_alloc_map32(&src))
            return 3;
        auto in = read_n<int32_t>(static_cast<size_t>(w) * h);
        std::memcpy(src.matrix, in.data(), in.size() * sizeof(int32_t));
        const int st = mt_rotate90_32(&src, nullptr, &dst, angle);
        std::printf("%d %d %d\n", st, dst.window.width, dst.window.height);
        const auto *p = static_cast<const int32_t *>(dst.matrix);
        for (size_t i = 0; st == 0 && i < in.size(); ++i)
            std::printf("%d\n", p[i]);
        mt_free_map32(&src);
        mt_free_map32(&dst);
    } else if (!std::strcmp(cmd, "spectra")) {
        const int n = next_int(), res = next_int();
        const double factor = next_double();
        mt_matrix_t map;
        mt_init_map32(&map);
        map.window = Window{0, 0, static_cast<int16_t>(n), static_cast<int16_t>(n)};
        if (mt_alloc_map32(&map))
            return 3;
        auto in = read_n<int32_t>(static_cast<size_t>(n) * n);
        std::memcpy(map.matrix, in.data(), in.size() * sizeof(int32_t));
        std::vector<uint32_t> col(MT_PROJ_POINTS), row(MT_PROJ_POINTS);
        mt_proj_spectra_t rec{};
        const int st = mt_map_projection_spectra(&map, nullptr, &rec, 1.0, factor, 0.0, col.data(), row.data(),
                                                 static_cast<int16_t>(n), res);
        std::printf("%d\n%.9g\n%.9g\n", st, rec.col_max, rec.row_max);
        for (uint32_t v : col)
            std::printf("%u\n", v);
        for (uint32_t v : row)
            std::printf("%u\n", v);
        mt_free_map32(&map);
    } else if (!std::strcmp(cmd, "apodize")) {
        const int type = next_int(), n = next_int();
        auto data = read_n<float>(n);
        fft_apodize(data.data(), type, n);
        for (float v : data)
            std::printf("%.9g\n", v);
    } else {
        std::fprintf(stderr, "bad command %s\n", cmd);
        return 2;
    }
    return 0;
}

}  // namespace

int main()
{
    char cmd[32];
    while (std::scanf("%31s", cmd) == 1)
        if (int st = run_one(cmd))
            return st;
    return 0;
}
