// The console's 32-bit data maps as measurements: emptying a map a failed step left unfilled.
#include "console/system/data_maps.h"

#include "console/startup/host_glue.h"
#include "core/err.h"
#include "core/matrix.h"

void CheckMapFilled(mt_matrix_t *map, int32_t status, bool written)
{
    if (status == NO_ERROR && written)
        return;
    mt_free_map32(map);
    CheckLibError(status);
}
