// The temperature controller Euro2216e on its serial line: addressed parameter writes checked by
// their BCC and answered ACK or NAK, and polls answered by a data frame. It hears only a line at
// 9600 baud, 7 data bits, even parity, without XON/XOFF.
#pragma once

#include "sim/model_registry.h"
#include "sim/serial_model.h"

extern const ModelKind kEuro2216eKind;

// A new controller model, for a serial host.
SerialModel euro2216_model();
