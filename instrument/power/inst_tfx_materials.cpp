// Finding and reading the TFX record's materials file at power-on.
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/si_subrec.h"
#include "config/tfx_material.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/power/inst_tfx.h"

// Drops the material table of an earlier load, finds the file named in the TFX record, reads it
// into the record's materials and returns the result of the magnification check. A failed search
// and a failed read give the same error code, so only the printed lines tell them apart.
int32_t tfx_load_materials_file(sysInfo *si)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    tfxInfo *tfx = si->tfxInfo;
    if (tfx == nullptr)
        return ERR_TFX_NO_TFX_INFO;
    // The old table goes before the checks below can fail, and its pointer and count are cleared
    // with it, so an early return leaves no dangling table.
    if (tfx->materials && tfx->materials->table) {
        u_free_hook(tfx->materials->table);
        tfx->materials->table = nullptr;
        tfx->materials->count = 0;
    }
    if (tfx->materialsFile == nullptr || tfx->materialsFile[0] == '\0') {
        u_print_hook("TFX materials file name is NULL\n");
        return ERR_INVALID_PARAM;
    }
    char *found = nullptr;
    int32_t status = u_find_file(tfx->materialsFile, &found);
    if (status != 0 || found == nullptr) {
        u_print_hook("Cannot access TFX materials file \"%s\"\n", tfx->materialsFile);
        u_print_hook("%s\n", err_name(status ? status : ERR_CANT_READ_FILE));
        return ERR_TFX_CANT_READ_MATLS_FILE;
    }
    // Read where it was found; the record keeps the name as the calibration gave it.
    const std::string path = found;
    if (tfx->materials == nullptr)
        return ERR_NO_MEM;
    status = tfx_read_materials_file(path.c_str(), tfx->materials);
    if (status != 0) {
        u_print_hook("Error reading TFX materials file \"%s\"\n", path.c_str());
        u_print_hook("%s\n", err_name(status));
        return ERR_TFX_CANT_READ_MATLS_FILE;
    }
    return tfx_check_magnifications(si, tfx);
}
