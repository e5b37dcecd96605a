// The table of device models the world knows: one line per kind, each defined in its model's file.
#include "sim/model_registry.h"

#include "sim/models/attenuator.h"
#include "sim/models/pmac_model.h"
#include "sim/models/pernix_model.h"
#include "sim/models/pos_displays.h"
#include "sim/models/can_kinds.h"
#include "sim/models/euro2216.h"
#include "sim/models/qb_kinds.h"
#include "sim/models/tessil.h"
#include "sim/models/wave_monitor.h"

namespace {

// Holds a pointer to each model kind, for callers that walk the kinds or look one up by its word.
// mr_kinds lends out the array with its length, and mr_find searches it from the front. The kinds
// are objects built elsewhere, so their words can be read only after those objects are
// constructed.
const ModelKind *const kKinds[] = {
    &kQt300mxKind,
    &kQt300mxBKind,
    &kQb1Kind,
    &kQb2Kind,
    &kTruKind,
    &kTfxKind,
    &kTessilKind,
    &kPmacKind,
    &kHdxKind,
    &kHeidKind,
    &kMetronicsKind,
    &kPernixKind,
    &kSeiEncoderKind,
    &kCanRampKind,
    &kCanPztKind,
    &kCanBrMotorKind,
    &kCanLedKind,
    &kCanDmdKind,
    &kCanWandKind,
    &kCanDmiKind,
    &kCanStepnetKind,
    &kCanRenishawKind,
    &kCanAmpKind,
    &kWaveMonitorKind,
    &kEuro2216eKind,
};

}  // namespace

const ModelKind *const *mr_kinds(int32_t *count)
{
    *count = int32_t(sizeof kKinds / sizeof kKinds[0]);
    // The array is static: the caller borrows it and must not free it.
    return kKinds;
}

// The match is exact, and an unknown word gives null, which the caller has to test.
const ModelKind *mr_find(const std::string &word)
{
    for (const ModelKind *kind : kKinds) {
        if (word == kind->word)
            return kind;
    }
    return nullptr;
}
