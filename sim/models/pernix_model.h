// The Pernix interferometer board as a register device of the world ("Pernix", a board number):
// its general and channel status bytes, a count of each channel (64 a wavelength) following its
// stage axis, signal strengths, the setting registers written at initialisation, and the
// register faults and access log of "RTIO<n>". Also the encoder behind the serial encoder
// interface library ("SEIDrv32"), a world device whose state the library's substitute reads.
#pragma once

#include "sim/model_registry.h"

extern const ModelKind kPernixKind;
extern const ModelKind kSeiEncoderKind;
