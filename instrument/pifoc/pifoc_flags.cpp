// PIFOC support: the set-up steps of instrument power-on that the console can switch off.
#include "instrument/pifoc/pifoc.h"

uint8_t pifocCookEnabled = 1;
uint8_t pifocDeglitchEnabled = 1;
