// The board models of the four command sets, as the world's table of kinds lists them.
#pragma once

#include "sim/model_registry.h"

extern const ModelKind kQb1Kind;   // "QB1"
extern const ModelKind kQb2Kind;   // "QB2"
extern const ModelKind kTruKind;   // "TRU"
extern const ModelKind kTfxKind;   // "TFX"
