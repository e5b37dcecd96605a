// Map measurements: peak, valley, mean and their positions over a window of a 32-bit map.
#include "analysis/map_stats.h"

#include <cstring>

#include "core/err.h"
#include "core/window.h"

int mt_map_stats(const mt_matrix_t *map, const Window *w, pv_result_t *pv)
{
    // Cleared before any check, so every error return leaves zeros in the result.
    std::memset(pv, 0, sizeof *pv);
    const Window win = w != nullptr ? *w : map->window;
    const int rel = wn_relation(&win, &map->window);
    if (rel != WN_EQUAL && rel != WN_INSIDE)
        return ERR_IMPROPER_WINDOW;
    if (win.height <= 0 || win.width <= 0 || map->matrix == nullptr)
        return ERR_ALL_BAD_DATA;

    int32_t peak = INT32_MIN;
    int32_t valley = INT32_MAX;
    int32_t peak_x = 0, peak_y = 0, valley_x = 0, valley_y = 0;
    double sum = 0.0;
    int32_t count = 0;
    const auto *data = static_cast<const int32_t *>(map->matrix);
    for (int32_t r = 0; r < win.height; ++r) {
        const int32_t y = win.y + r;
        // Rows are spaced by the map's width, not the window's, and window coordinates are
        // absolute. In a map 100 wide at (10, 20), a window at (15, 22) starts at element 2 * 100
        // + 5 = 205.
        const int32_t *row = data + static_cast<int64_t>(y - map->window.y) * map->window.width + (win.x - map->window.x);
        for (int32_t c = 0; c < win.width; ++c) {
            const int32_t v = row[c];
            // The top eight int32_t values mark invalid pixels and must not enter the peak or the
            // mean.
            if (v >= 0x7FFFFFF8)
                continue;
            // The first valid pixel sets both, so a value of -2^31 has its position too.
            if (count == 0 || v > peak) {
                peak = v;
                peak_x = win.x + c;
                peak_y = y;
            }
            if (count == 0 || v < valley) {
                valley = v;
                valley_x = win.x + c;
                valley_y = y;
            }
            // Summing in double avoids the overflow a 32-bit total would soon reach.
            sum += v;
            ++count;
        }
    }
    if (count == 0)
        return ERR_ALL_BAD_DATA;
    // Formed in double because the difference can exceed int32_t: 2000000000 and -1000000000 are
    // 3000000000 apart, which is reported as an overflow.
    const double span = static_cast<double>(peak) - static_cast<double>(valley);
    if (span > 2147483647.0)
        return ERR_PEAKVAL_OVERFLOW;
    pv->pv = static_cast<int32_t>(span);
    pv->peak = peak;
    pv->valley = valley;
    pv->mean = sum / count;
    pv->peak_x = static_cast<int16_t>(peak_x);
    pv->peak_y = static_cast<int16_t>(peak_y);
    pv->valley_x = static_cast<int16_t>(valley_x);
    pv->valley_y = static_cast<int16_t>(valley_y);
    pv->npoints = count;
    return 0;
}
