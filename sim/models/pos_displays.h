// The position instruments on serial lines: the HDX interferometer board ("HDX": counts of 1/256
// wavelength, a status word, "*CLS", "*RST", "WR 1,A,#H8"), the Heidenhain display ("Heid": polled
// with STX, "+   12.345") and the Metronics display ("METRONICS": "KEY 1", "-  1.2500 in").
#pragma once

#include "sim/model_registry.h"

extern const ModelKind kHdxKind;
extern const ModelKind kHeidKind;
extern const ModelKind kMetronicsKind;
