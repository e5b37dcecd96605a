// Creation and release of the system record's heap sub-records (PIFOC, CAN, generator, PID pairs, entry list).
#include "config/si_subrec.h"

#include <cstdlib>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"

const pidSetInfo PID_DEFAULT_SET = {700, 0, 15050, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f};

uint16_t si_entry_count = 0;

bool pid_set_equal(const pidSetInfo *a, const pidSetInfo *b)
{
    return a->propGain == b->propGain && a->derGain == b->derGain && a->velFfGain == b->velFfGain &&
           a->intGain == b->intGain && a->intMode == b->intMode && a->accelFfGain == b->accelFfGain &&
           a->n1 == b->n1 && a->n2 == b->n2 && a->d1 == b->d1 && a->d2 == b->d2;
}

int32_t si_alloc_pifoc_info(sysInfo *si)
{
    if (si->pifocInfo)
        return NO_ERROR;
    auto *p = static_cast<pifocInfo *>(u_calloc_hook(1, sizeof(pifocInfo)));
    if (!p)
        return ERR_NO_MEM;
    si->pifocInfo = p;
    return NO_ERROR;
}

namespace {

// What the bridge record holds before a power-on has found anything; the address is left alone.
void can_info_unfound(canInfo *c)
{
    std::memset(c->ip, 0, sizeof c->ip);
    c->ip[0] = 255;
    c->fwMajor = 0;
    c->fwMinor = 0;
    for (int32_t &z : c->zoomPositions)
        z = -2;
    c->nodeValue1 = -2;
    c->nodeValue2 = -1;
    c->productId = -1;
    c->ledProductId = 0;
    std::memset(c->keypressMode, 0, sizeof c->keypressMode);
}

}  // namespace

int32_t si_alloc_can_info(sysInfo *si)
{
    if (si->canInfo)
        return NO_ERROR;
    auto *c = static_cast<canInfo *>(u_calloc_hook(1, sizeof(canInfo)));
    if (!c)
        return ERR_NO_MEM;
    can_info_unfound(c);
    c->mac[0] = 255;
    si->canInfo = c;
    return NO_ERROR;
}

void si_forget_can_bridge(sysInfo *si)
{
    if (si->canInfo)
        can_info_unfound(si->canInfo);
}

void si_free_can_info(sysInfo *si)
{
    // Created through the allocation hooks, so released through them too.
    if (si->canInfo)
        u_free_hook(si->canInfo);
    si->canInfo = nullptr;
}

int32_t si_alloc_dyn_wave_gen(sysInfo *si)
{
    if (si->dynWaveGen)
        return NO_ERROR;
    auto *g = static_cast<dynWaveGenInfo *>(u_calloc_hook(1, sizeof(dynWaveGenInfo)));
    if (!g)
        return ERR_NO_MEM;
    g->n = g->m = g->k = g->spare = -1;
    si->dynWaveGen = g;
    return NO_ERROR;
}

void si_free_dyn_wave_gen(sysInfo *si)
{
    dynWaveGenInfo *g = si->dynWaveGen;
    if (!g)
        return;
    for (void *&b : g->buffers) {
        std::free(b);
        b = nullptr;
    }
    u_free_hook(g);
    si->dynWaveGen = nullptr;
}

int32_t si_alloc_pid_vals(sysInfo *si, int axis)
{
    if (axis < 0 || axis >= SI_N_AXES)
        return ERR_PARAM_OUT_OF_RANGE;
    if (si->pidVals[axis])
        return NO_ERROR;
    auto *p = static_cast<pidValsInfo *>(u_malloc_hook(sizeof(pidValsInfo)));
    if (!p)
        return ERR_NO_MEM;
    // Both sets start at the motion layer's defaults, so a set that no statement fills
    // is neither garbage for the motion layer nor written back by the writer.
    std::memset(static_cast<void *>(p), 0, sizeof(*p));
    p->fast = PID_DEFAULT_SET;
    p->slow = PID_DEFAULT_SET;
    si->pidVals[axis] = p;
    return NO_ERROR;
}

void si_free_pid_vals(sysInfo *si)
{
    for (pidValsInfo *&p : si->pidVals) {
        if (p)
            u_free_hook(p);
        p = nullptr;
    }
}

int32_t si_free_entry_list(si_entry_t **list)
{
    if (*list) {
        for (uint16_t i = 0; i < si_entry_count; ++i) {
            std::free((*list)[i].name);
            std::free((*list)[i].value);
        }
        std::free(*list);
        *list = nullptr;
    }
    return 0;
}
