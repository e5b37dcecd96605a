// Preconditions of the instrument functions and statements, and the argument type check.
#pragma once

#include <cstdint>

struct Value;

// Each raises its BASIC run-time error and does not return when the condition fails.
void CheckSysInfo();       // 113 "No system board or instrument info"
void CheckSysBoard();      // 113 "System board not initialized or mapped"
void CheckSysType();       // 113 "System type unknown"
void CheckRampSel();       // 105: no ramp list, none selected, selection past the list
void CheckDunlinBoard();   // 106 "Not a Dunlin instrument board"
void CheckTruBoard();      // 106 "Not a TRU instrument board"
void CheckMotionCtrl();    // 106 "Motion controller not initialized"
void CheckInstOn();        // 112 "Instrument is off (reset inst 1)" when its board needs power-on

// Error 1004 "Arg %d is %s type, should be %s" when the argument's type is not the wanted one.
void CheckArgType(const Value *arg, int32_t index, uint32_t wanted);
