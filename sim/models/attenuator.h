// The serial light attenuators QT300MX (kind 1) and QT300MX_B (kind 2): stepper-driven
// attenuators that take "S<level>" (move), "F" (report) and "H" (home), echo each command as a
// line and answer with a reply line. The level runs from 0 (dark) to 10000 (full light).
#pragma once

#include <cstdint>
#include <string>

#include "sim/model_registry.h"
#include "sim/serial_model.h"

enum : int32_t { AT_QT300MX = 1, AT_QT300MX_B = 2 };

// The two kinds as the world's model table lists them.
extern const ModelKind kQt300mxKind;
extern const ModelKind kQt300mxBKind;

// A new attenuator model of that kind, for a serial host.
SerialModel at_model(int32_t kind);
