// The centre of the valid data of a phase map.
#include "analysis/map_center.h"

#include "analysis/map_stats.h"
#include "core/matrix.h"
#include "core/window.h"

int32_t u_map_center(const mt_matrix_t *map, double *x, double *y)
{
    Window box{};
    int32_t status = mt_valid_extent32(map, nullptr, &box);
    if (status != 0)
        return status;
    wn_center_f64(&box, x, y);
    return 0;
}
