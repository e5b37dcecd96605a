// Preconditions shared by the instrument functions and statements.
#include "console/system/inst_checks.h"

#include "basic/run_error.h"
#include "basic/value.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/startup/host_glue.h"

void CheckSysInfo()
{
    if (sip == nullptr)
        RunError(BE_MAP, "No system board or instrument info");
}

void CheckSysBoard()
{
    CheckSysInfo();
    if (sip->boardType == 0 || fgInitStatus != 0)
        RunError(BE_MAP, "System board not initialized or mapped");
}

void CheckSysType()
{
    CheckSysInfo();
    if (sip->systemType == SYSTEM_UNKNOWN)
        RunError(BE_MAP, "System type unknown");
}

void CheckRampSel()
{
    CheckSysInfo();
    if (sip->rampInfo == nullptr)
        RunError(BE_RANGE, "No ramp info");
    if (sip->rampIndex < 0)
        RunError(BE_RANGE, "No ramp selected (si.rampIndex < 0)");
    if (sip->rampIndex >= sip->nRamps)
        RunError(BE_RANGE, "Invalid ramp selection (si.rampIndex >= si.nRamps)");
}

void CheckDunlinBoard()
{
    CheckSysInfo();
    if (sip->instrBdType != IB_DUNLIN)
        RunError(BE_OPEN, "Not a Dunlin instrument board");
}

void CheckTruBoard()
{
    CheckSysInfo();
    if (sip->instrBdType != IB_TRU)
        RunError(BE_OPEN, "Not a TRU instrument board");
}

void CheckMotionCtrl()
{
    CheckSysInfo();
    if (sip->motionCtrlInfo == nullptr)
        RunError(BE_OPEN, "Motion controller not initialized");
}

void CheckInstOn()
{
    CheckSysInfo();
    // A failed power-on leaves no ramp running and the board's port closed: what a grab would give
    // then is no measurement, and the board's own check would only say that its line is dead.
    if (sip->instrBdType != IB_NOTNEEDED && !sip->instrumentOn)
        RunError(BE_HW, "Instrument is off (reset inst 1)");
}

void CheckArgType(const Value *arg, int32_t index, uint32_t wanted)
{
    if (arg->type != wanted)
        RunError(BE_FATAL, "Arg %d is %s type, should be %s", index + 1, TypeName(arg->type), TypeName(wanted));
}
