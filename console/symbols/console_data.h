// The console's own data objects: the gl. matrices, the count of acquisitions into gl.ac_mat and the
// live-video flag of grab.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"

// Static, zero at start and never freed; sized by the library operations that fill them.
extern mt_frame_buf_t gl_fb_mat;  // gl.fb_mat: camera frame buffer
extern mt_matrix_t gl_ac_mat;     // gl.ac_mat: 16-bit intensity frames
extern mt_matrix_t gl_data_mat;   // gl.data_mat: 32-bit phase maps
extern mt_matrix_t gl_data2_mat;  // gl.data2_mat
extern mt_matrix_t gl_ref_mat;    // gl.ref_mat
extern mt_matrix_t gl_ref2_mat;   // gl.ref2_mat

// Counts the times new frames were put into gl.ac_mat (acquire, ac_acquire(), a copy into it): what
// a step set up on earlier frames tells them from the frames it now finds there.
extern uint32_t gl_ac_acquisitions;

// Set when grab switched live video off.
extern int32_t liveBeforeGrab;
