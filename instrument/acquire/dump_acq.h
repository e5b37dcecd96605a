// Dump of the acquisition parameters: one field per line under its own name.
#pragma once

#include <cstdio>

#include "instrument/acquire/ac_params.h"

// A null record prints "NULL\n".
void dump_acq_params(FILE *f, const ac_params_t *p);
