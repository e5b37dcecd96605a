// Built-in ids of the instrument functions: the families the console dispatches on as ranges.
#pragma once

#include <cstdint>

#include "basic/builtin_ids.h"

// The ranges the dispatch treats as one family.
enum : int32_t {
    FN_DUNLIN_FIRST = FN_DUNLIN_CHANGE_SHUTTER, FN_DUNLIN_LAST = FN_DUNLIN_ZOOM_FAULT_RESET,
    FN_QB_FIRST = FN_UR_INITQB, FN_QB_LAST = FN_QB_WRITE_SYS_TYPE,  // ur_initQB and the qb_ functions
};
