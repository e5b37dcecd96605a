// Which calibration reads change what an instrument's power-off reaches: the file reads, the reset to
// defaults and the one-statement changes of the system, its board and its devices.
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/sb_calfile.h"
#include "config/sb_keywords.h"
#include "config/sb_read_ctx.h"
#include "config/sb_token.h"
#include "core/err.h"

namespace {

// The keyword id of the statement's next word (-1 for none or a word that is no keyword), read
// without a message: the read itself reports what is wrong with the statement.
int32_t next_keyword(sb_stream_t *in)
{
    int32_t status = NO_ERROR;
    char *word = sb_readString(in, &status);
    if (word == nullptr)
        return -1;
    std::string lower(word);
    std::free(word);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return sb_find_keyword(lower.c_str());
}

bool names_a_device(int32_t kw, sb_stream_t *in)
{
    if (sb_is_system_word(kw))
        return true;
    switch (kw) {
    case KW_VERSION:       // the frame grabber and the instrument board, so the family's routines
    case KW_INSTRCOMM:     // the board's serial line
    case KW_MACADDRESS:    // the CAN bridge
    case KW_PZTPWR:        // whether the power-off switches the PZT supply
    case KW_PIFOC:         // the PIFOC whose information file the power-off writes
    case KW_PZTID:
    case KW_PIFOCTYPE:
    case KW_TEMPSENSOR:    // the temperature controller's line
    case KW_WMCOMM:        // the wave monitor's line
    case KW_TURRET:        // the reports the power-off switches off
    case KW_ZOOM:
    case KW_IGNOREDUALBRUSHMOTOR:   // the CAN nodes the power-on brings up
    case KW_IGNOREFOCUSNDW:
    case KW_IGNORELAPS:
    case KW_IGNOREPZT:
    case KW_IGNOREWAND:
    case KW_IGNOREZOOM:
        return true;
    case KW_CAMERA:        // the camera the power-on checks and the CAN power-off's outputs follow
        return next_keyword(in) == KW_TYPE;
    case KW_LLC:           // the light-level instrument and its line
        return next_keyword(in) == KW_INSTR;
    default:
        return false;
    }
}

}  // namespace

bool sb_cal_read_changes_instrument(const char *path)
{
    if (path == nullptr || path[0] != '+')
        return true;
    if (std::strcmp(path, "+DEFAULTS") == 0)
        return true;
    const char *text = path + 1;
    sb_stream_t in{text, std::strlen(text), 0, nullptr};
    const int32_t kw = next_keyword(&in);
    return kw >= 0 && names_a_device(kw, &in);
}
