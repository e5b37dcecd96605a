// Storage the gl. special symbols are bound to: writable copies of the library's word tables and
// the phase-resolution counts, refreshed at every run reset.
#pragma once

#include <cstdint>

enum : int {
    GL_WORDS_LLC_MODE,
    GL_WORDS_CAMERA_TYPE,
    GL_WORDS_CAMERA_ALIGN,
    GL_WORDS_SYSTEM_TYPE,
    GL_WORDS_LIGHT_TYPE,
    GL_WORDS_INSTR_BD,
    GL_WORDS_FRAME_GRABBER,
    GL_WORDS_RAMP_TYPE,
    GL_WORDS_POS_INSTR,
    GL_WORDS_TEMP_SENSOR,
    GL_WORD_TABLES,
};

// The text-pointer array of one copied word table (static storage; filled by gl_refresh_words).
char **gl_word_table(int which);
// Copies the library's words into the console's tables again and restores gl.circle_res.
void gl_refresh_words();

// Counts per fringe of phase resolutions 0 and 1.
extern int32_t gl_circle_res[2];

// Words of the ramp types 0 to 19.
extern const char *const rampTypeName[];
