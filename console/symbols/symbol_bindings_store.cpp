// Writable copies of the word tables and counts that the gl. special symbols show, so that nothing
// a program does can reach the library's own tables.
#include "console/symbols/symbol_bindings_store.h"

#include <cstdio>

#include "config/si_enums.h"
#include "instrument/ramps/ramp_records.h"

// Keeps the words shown to BASIC in one flat block of fixed-size texts, with a parallel block of
// pointers to them. The tables lie end to end in the order of kSources, so a table starts at the
// sum of the counts before it. gl_refresh_words rewrites texts and pointers in place, so addresses
// given out by gl_word_table stay valid.
const char *const rampTypeName[RAMP_TYPE_WORDS] = {
    "SWLI", "PMI", "PMI", "PMI", "PMI", "PMI", "?", "?", "?", "?",
    "?",    "PMI", "PMI", "PMI", "PMI", "PMI", "?", "BTW", "?", "FR",
};

int32_t gl_circle_res[2] = {4096, 32768};

namespace {

constexpr int WORD_SIZE = 32;  // longest word of any table, and its zero

struct word_source {
    const char *const *words;
    int count;
};

// The order must follow the GL_WORDS_ enumeration, which indexes it. A new table must also be
// added to kTotalWords, or gl_refresh_words would write past both blocks.
const word_source kSources[GL_WORD_TABLES] = {
    {llcModeName, SI_LLC_MODE_COUNT},
    {cameraTypeName, SI_CAMERA_TYPE_COUNT},
    {cameraAlignName, SI_CAMERA_ALIGN_COUNT},
    {systemTypeName, SI_SYSTEM_TYPE_COUNT},
    {lightTypeName, SI_LIGHT_TYPE_COUNT},
    {instrBdName, SI_INSTR_BD_COUNT},
    {frameGrabberName, SI_FRAME_GRABBER_COUNT},
    {rampTypeName, RAMP_TYPE_WORDS},
    {posInstrTypeName, SI_POS_INSTR_COUNT},
    {tempSensorTypeName, SI_TEMP_SENSOR_COUNT},
};

constexpr int kTotalWords = SI_LLC_MODE_COUNT + SI_CAMERA_TYPE_COUNT + SI_CAMERA_ALIGN_COUNT + SI_SYSTEM_TYPE_COUNT +
                            SI_LIGHT_TYPE_COUNT + SI_INSTR_BD_COUNT + SI_FRAME_GRABBER_COUNT + RAMP_TYPE_WORDS +
                            SI_POS_INSTR_COUNT + SI_TEMP_SENSOR_COUNT;

char g_texts[kTotalWords][WORD_SIZE];
char *g_pointers[kTotalWords];

int first_word(int which)
{
    int first = 0;
    for (int i = 0; i < which; ++i)
        first += kSources[i].count;
    return first;
}

}  // namespace

char **gl_word_table(int which)
{
    return &g_pointers[first_word(which)];
}

void gl_refresh_words()
{
    int k = 0;
    for (const word_source &source : kSources) {
        for (int i = 0; i < source.count; ++i, ++k) {
            // A longer word is cut to 31 characters and its zero.
            std::snprintf(g_texts[k], WORD_SIZE, "%s", source.words[i]);
            g_pointers[k] = g_texts[k];
        }
    }
    gl_circle_res[0] = 4096;
    gl_circle_res[1] = 32768;
}
