// Runs connect on a map read from a file and writes the unwrapped map, for the reference comparison.
//
// usage: cn_unwrap_driver IN OUT [phase_res [min_area [discon_action [type [pre_filter]]]]]
// Map files: width and height as little-endian int32, then width x height little-endian
// int32 values in row order. Prints "status <code> regions <n>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/connect.h"
#include "core/matrix.h"

namespace {

// Reads a map, unwraps it with cn_fconn and writes the result in the same layout, so that a
// reference program can compare the two. Optional arguments fill the parameter record in order,
// with a default for each one left out. The status of the unwrapping is printed and does not alter
// the exit code; 2 stands for usage, open, header, short-file and memory failures.
bool read_i32(FILE *f, int32_t *v)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    *v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// Bytes are taken by shifting, so the file order does not depend on the host: 258 is written as 2
// 1 0 0. Going through uint32_t lets negative values keep their bit pattern.
void write_i32(FILE *f, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                          static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IN OUT [phase_res [min_area [discon_action [type [pre_filter]]]]]\n", argv[0]);
        return 2;
    }
    FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    int32_t w = 0, h = 0;
    // Window keeps its sizes in int16_t, hence the limit of 32767; a larger value would change in
    // the casts below.
    if (!read_i32(f, &w) || !read_i32(f, &h) || w < 1 || h < 1 || w > 32767 || h > 32767) {
        std::fprintf(stderr, "%s: bad header\n", argv[1]);
        return 2;
    }
    mt_matrix_t in, out;
    mt_init_map32(&in);
    mt_init_map32(&out);
    in.window = Window{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    out.window = in.window;
    if (mt_alloc_map32(&in) != 0 || mt_alloc_map32(&out) != 0) {
        std::fprintf(stderr, "no memory\n");
        return 2;
    }
    auto *data = static_cast<int32_t *>(in.matrix);
    for (int64_t i = 0; i < static_cast<int64_t>(w) * h; ++i)
        if (!read_i32(f, &data[i])) {
            std::fprintf(stderr, "%s: short file\n", argv[1]);
            return 2;
        }
    std::fclose(f);

    cn_params_t p{};
    p.phase_res = static_cast<int8_t>(argc > 3 ? std::atoi(argv[3]) : 1);
    p.min_area_pixels = argc > 4 ? std::atoi(argv[4]) : 7;
    // Even a 32767 x 32767 map has fewer pixels than this, so no region is too large.
    p.max_area_pixels = 0x7FFFFFFF;
    p.discon_action = argc > 5 ? std::atoi(argv[5]) : CN_DELETE_DISCONTINUITIES;
    p.type = static_cast<int8_t>(argc > 6 ? std::atoi(argv[6]) : 0);
    p.pre_filter = argc > 7 ? static_cast<float>(std::atof(argv[7])) : 0.0f;
    p.discon_filter = 60.0f;
    p.order_by_size = 1;
    cn_result_t result{};
    const int status = cn_fconn(&in, &out, &p, &result, nullptr);
    std::printf("status %d regions %u\n", status, result.n_regions);
    // The region count is printed first because this releases the result.
    cn_free_result(&result);

    FILE *o = std::fopen(argv[2], "wb");
    if (!o) {
        std::perror(argv[2]);
        return 2;
    }
    write_i32(o, w);
    write_i32(o, h);
    const auto *res = static_cast<const int32_t *>(out.matrix);
    for (int64_t i = 0; i < static_cast<int64_t>(w) * h; ++i)
        write_i32(o, res[i]);
    std::fclose(o);
    mt_free_map32(&in);
    mt_free_map32(&out);
    return 0;
}
