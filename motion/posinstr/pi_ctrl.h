// The position-instrument controller: the system's position instrument of any kind initialised and
// read through one pair of operations, its readings kept in the position-instrument fields of the
// system record and converted into a length unit.
#pragma once

#include <cstdint>

struct sysInfo;

// Unit codes of the reading.
enum : uint32_t { PI_UNIT_INCH = 14, PI_UNIT_MM = 19 };

// One reading of the system's position instrument in the unit; the first reading initialises the
// instrument. *position is positive infinity on failure.
int32_t pi_dmiCtrl_readPos(sysInfo *si, uint32_t unit, double *position);
// Opens (when closed) and initialises the instrument, clears its counts and, for the kinds that
// read absolute values, makes the first reading the zero.
int32_t pi_dmiCtrl_initDmi(sysInfo *si, uint8_t reset);
// One raw reading into posInstrPos, the zero subtracted.
int32_t pi_dmiCtrl_readPosDispatch(sysInfo *si);
// posInstrPos in the unit; positive infinity without an instrument.
double pi_dmiCtrl_convert(const sysInfo *si, uint32_t unit);

// ============================== the kinds' steps (pi_kinds.cpp) ==============================

int32_t pi_dmiCtrl_initHdx(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initHeid(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initPernix(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initMetronics(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initHdx501(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initQsxHdx501(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initRenishawStepnet(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initStepnet(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initZEncoder(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initOstrel(sysInfo *si, uint8_t reset);
int32_t pi_dmiCtrl_initUsded2(sysInfo *si, uint8_t reset);

int32_t pi_dmiCtrl_readPosOstrel(sysInfo *si);
int32_t pi_dmiCtrl_readPosHdx(sysInfo *si);
int32_t pi_dmiCtrl_readPosHeid(sysInfo *si);
int32_t pi_dmiCtrl_readPosPernix(sysInfo *si);
int32_t pi_dmiCtrl_readPosZEncoder(sysInfo *si);
int32_t pi_dmiCtrl_readPosHdx501(sysInfo *si);
int32_t pi_dmiCtrl_readPosQsxHdx501(sysInfo *si);
int32_t pi_dmiCtrl_readPosUsded2(sysInfo *si);
int32_t pi_dmiCtrl_readPosMetronics(sysInfo *si);
int32_t pi_dmiCtrl_readPosRenishawStepnet(sysInfo *si);
int32_t pi_dmiCtrl_readPosStepnet(sysInfo *si);
