// Creation, run-time reset, the power-off's release and the release of the TFX sub-record.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"

// Creates, resets and frees the record held in si->tfxInfo. tfx_info_alloc builds it from zeroed
// memory and attaches it only once complete; tfx_info_release_run_time empties its run-time part
// but keeps it attached, and tfx_info_free lets it go. The first two finish with
// tfx_info_defaults, which frees nothing and gives doubles without a value HUGE_VAL.
void tfx_info_defaults(tfxInfo *tfx)
{
    tfx->maskReady = 0;
    for (tfxMagState &m : tfx->mag) {
        m.value[0] = m.value[1] = HUGE_VAL;
        m.count = 0;
        m.time[0] = m.time[1] = 0;
        m.flag = 0;
    }
    for (tfxChannelState &c : tfx->channel) {
        c.name[0] = '\0';
        for (double &v : c.value)
            v = HUGE_VAL;
        c.flag[0] = c.flag[1] = 0;
    }
    for (double &v : tfx->extra)
        v = HUGE_VAL;
}

int32_t tfx_info_alloc(sysInfo *si)
{
    if (si->tfxInfo)
        return NO_ERROR;
    auto *t = static_cast<tfxInfo *>(u_calloc_hook(1, sizeof(tfxInfo)));
    if (!t)
        return ERR_NO_MEM;
    t->materialsFile = strdup("TfxMaterials.txt");
    t->materials = static_cast<tfx_mag_head_t *>(u_calloc_hook(1, sizeof(tfx_mag_head_t)));
    t->logFile = strdup("TfxLog.txt");
    int32_t status = NO_ERROR;
    if (!t->materialsFile || !t->materials || !t->logFile)
        status = ERR_NO_MEM;
    else
        status = tfx_get_magnifications(t->materials->mags);
    // The map and mask are not initialised yet, so only the record, its materials block and the
    // two strings go back: strdup memory through free, hook memory through u_free_hook.
    if (status != NO_ERROR) {
        std::free(t->materialsFile);
        std::free(t->logFile);
        if (t->materials)
            u_free_hook(t->materials);
        u_free_hook(t);
        return status;
    }
    mt_init_map16(&t->map);
    mt_init_mask8(&t->mask);
    t->limits[0] = t->limits[1] = HUGE_VAL;
    t->dmiScale = 2.0;
    t->imageRot = 0.0;
    for (double &v : t->sys)
        v = HUGE_VAL;
    t->zeroPtPos[0] = t->zeroPtPos[1] = HUGE_VAL;
    for (int i = 0; i < SI_MAX_MAGS; ++i) {
        for (int j = 0; j < TFX_N_COEFS; ++j) {
            t->disper[i][j] = HUGE_VAL;
            t->avgK0[i][j] = HUGE_VAL;
        }
        // -1 means no match, since 0 is already the place of magnification 0.8.
        t->magIndex[i] = -1;
    }
    t->zeroGagePer = 1800;
    t->temperaturePer = 1800;
    t->temperatureLimit = 1.0;
    t->logLimit = 1000000;
    t->logKeep = 500000;
    tfx_info_defaults(t);
    si->tfxInfo = t;
    return NO_ERROR;
}

void tfx_info_free(sysInfo *si)
{
    tfxInfo *t = si->tfxInfo;
    if (!t)
        return;
    std::free(t->materialsFile);
    if (t->materials) {
        // The table is reached through materials, so it must go first.
        if (t->materials->table)
            u_free_hook(t->materials->table);
        u_free_hook(t->materials);
    }
    mt_free_mask8(&t->mask);
    mt_free_map16(&t->map);
    std::free(t->logFile);
    u_free_hook(t);
    // Cleared so that a repeated call returns early and tfx_info_alloc can build a new record.
    si->tfxInfo = nullptr;
}

void tfx_info_release_run_time(sysInfo *si)
{
    tfxInfo *t = si->tfxInfo;
    if (!t)
        return;
    if (t->materials && t->materials->table) {
        u_free_hook(t->materials->table);
        // Nulled because tfx_info_free and tfx_read_materials_file free any table they still find
        // here.
        t->materials->table = nullptr;
        t->materials->count = 0;
    }
    mt_free_mask8(&t->mask);
    mt_free_map16(&t->map);
    // Initialised again because the record stays attached and tfx_info_free will free both once
    // more.
    mt_init_map16(&t->map);
    mt_init_mask8(&t->mask);
    for (int32_t &i : t->magIndex)
        i = -1;
    t->nChannels = 0;
    tfx_info_defaults(t);
}
