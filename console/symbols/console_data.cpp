// The console's own data objects.
#include "console/symbols/console_data.h"

// Defines the console's shared frame buffer, matrices, acquisition count and live flag, with no
// logic.
mt_frame_buf_t gl_fb_mat{};
mt_matrix_t gl_ac_mat{};
mt_matrix_t gl_data_mat{};
mt_matrix_t gl_data2_mat{};
mt_matrix_t gl_ref_mat{};
mt_matrix_t gl_ref2_mat{};
uint32_t gl_ac_acquisitions = 0;
int32_t liveBeforeGrab = 0;
