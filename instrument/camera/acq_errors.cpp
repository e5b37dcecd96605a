// The acquisition manager library's error codes: their texts and library status codes.
#include "instrument/camera/acq_mgr.h"

#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"

namespace {

// Turns the acquisition library's last error code into a logged text and a status of this program.
// acq_last_error asks the library for the code and looks it up in a table by position. Without a
// loaded library or a pending error it returns 0 and logs nothing.
struct AcqError {
    const char *text;
    int32_t status;
};

// Entry n describes code n + 1, so inserting, removing or reordering a row shifts the meaning of
// the codes after it.
const AcqError ACQ_ERRORS[] = {
    {"Device Open", ERR_ACQ_DEVICE_OPEN},
    {"Control File", ERR_ACQ_CMD},
    {"Host Resource", ERR_ACQ_CMD},
    {"Input Device Open", ERR_ACQ_DEVICE_OPEN},
    {"Device Busy", ERR_ACQ_DEVICE_BUSY},
    {"Device Closed", ERR_ACQ_DEVICE_CLOSE},
    {"Device Not Ready", ERR_ACQ_CMD},
    {"Device Buffer", ERR_ACQ_CMD},
    {"Out Of Memory", ERR_NO_MEM},   // memory named as memory, as every other step names it
    {"Invalid Device Mode Specified", ERR_ACQ_INVALID_MODE},
    {"Invalid Device Specified", ERR_ACQ_CMD},
    {"Invalid Parameter", ERR_ACQ_CMD},
    {"Missing Parameter", ERR_ACQ_CMD},
    {"System", ERR_ACQ_CMD},
    {"System Resource", ERR_ACQ_CMD},
    {"Timed Out Waiting for Frames", ERR_ACQ_TIMEOUT},
    {"Frame Buffer Overflow", ERR_LOST_FRAME},
    {"Data Corrupt", ERR_FRAME_DATA_CORRUPT},
    {"Unknown", ERR_ACQ_CMD},
    {"Device", ERR_ACQ_CMD},
    {"Missed Frame", ERR_LOST_FRAME},
    {"Device Initialize", ERR_ACQ_CMD},
    {"Configuration File Invalid", ERR_ACQ_CFGFILE_INVALID},
    {"Cannot Find File", ERR_CANT_OPEN_FILE},
    {"Field Drop", ERR_LOST_FRAME},
    {"Attempt to use unsupported functionality", ERR_ACQ_CMD},
};
constexpr int ACQ_ERROR_COUNT = sizeof ACQ_ERRORS / sizeof ACQ_ERRORS[0];

}  // namespace

int32_t acq_last_error()
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return 0;
    int code = api->GetLastAcqError();
    if (code == 0)
        return 0;
    const char *text = "Unknown";
    int32_t status = ERR_UNKNOWN;
    // Code 16 reads entry 15, the timeout. Codes outside the table give ERR_UNKNOWN, while the
    // listed "Unknown", code 19, gives ERR_ACQ_CMD.
    if (code >= 1 && code <= ACQ_ERROR_COUNT) {
        text = ACQ_ERRORS[code - 1].text;
        status = ACQ_ERRORS[code - 1].status;
    }
    u_log_stamped("Acq Error: ");
    u_print_hook("%s\n", text);
    return status;
}
