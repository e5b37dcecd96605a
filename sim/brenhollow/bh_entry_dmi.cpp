// The substitute's external closed-loop, DMI and align/view entry points.
#include "sim/brenhollow/bh_calls.h"
#include "sim/brenhollow/brenhollow.h"

BH_EXPORT int32_t GetSupportsExternalClosedLoop_BHW(BhwHandle h, uint16_t axis, uint8_t *out)
{
    return bh_axis_word("GetSupportsExternalClosedLoop_BHW", h, axis, out);
}

BH_EXPORT int32_t GetExternalClosedLoopEnabled_BHW(BhwHandle h, uint16_t axis, uint8_t *out)
{
    return bh_axis_word("GetExternalClosedLoopEnabled_BHW", h, axis, out);
}

BH_EXPORT int32_t SetExternalClosedLoopEnabled_BHW(BhwHandle h, uint16_t axis, uint8_t on)
{
    // Only the request's result comes back; GetExternalClosedLoopEnabled_BHW is the separate call
    // that asks for the state.
    return bh_axis_flag("SetExternalClosedLoopEnabled_BHW", h, axis, on);
}

BH_EXPORT int32_t GetExternalClosedLoopAmplifierFault_BHW(BhwHandle h, uint16_t axis, uint8_t *out)
{
    return bh_axis_word("GetExternalClosedLoopAmplifierFault_BHW", h, axis, out);
}

BH_EXPORT int32_t DmiReset_BHW(BhwHandle h)
{
    return bh_plain("DmiReset_BHW", h);
}

BH_EXPORT int32_t SetDmiPreset_BHW(BhwHandle h, uint16_t channel, double counts)
{
    // The DMI channel travels in the call's axis field, so the world needs the entry's name to
    // tell a channel from an axis.
    return bh_axis_value("SetDmiPreset_BHW", h, channel, counts);
}

#ifndef BH_NO_DMI_NAME
BH_EXPORT int32_t GetDmiPreset_BHW(BhwHandle h, uint16_t channel, double *counts)
{
    return bh_axis_double("GetDmiPreset_BHW", h, channel, counts);
}
#endif

BH_EXPORT int32_t GetDmiStatus_BHW(BhwHandle h, uint32_t *status)
{
    // T is uint32_t here, so status bits above the sixteenth are kept, unlike in GetStatus_BHW.
    return bh_word("GetDmiStatus_BHW", h, status);
}

BH_EXPORT int32_t GetDmiPosition_BHW(BhwHandle h, uint16_t channel, double *counts)
{
    return bh_axis_double("GetDmiPosition_BHW", h, channel, counts);
}

BH_EXPORT int32_t GetDmiCaptureBufferSize_BHW(BhwHandle h, uint32_t *size)
{
    return bh_word("GetDmiCaptureBufferSize_BHW", h, size);
}

BH_EXPORT int32_t GetDmiCaptureBuffer_BHW(BhwHandle h, double *counts, uint32_t size, uint32_t *count)
{
    SimBhwCall c = bh_args(h);
    // The world gets the caller's own array, not a copy, so it must stay valid until bh_call
    // returns.
    c.values = counts;
    // The count goes in as the room in the array, in doubles. Without an array it is 0, whatever
    // size says: null with 1000 passes 0, while the log line still shows 1000.
    c.count = counts != nullptr ? size : 0;
    const int32_t n = bh_call("GetDmiCaptureBuffer_BHW", &c, "%u", unsigned(size));
    // The same field comes back as the number for the caller; after a failure *count keeps its old
    // value.
    if (n == 0 && count != nullptr)
        *count = c.count;
    return n;
}

BH_EXPORT int32_t GetIsDmiBufferReady_BHW(BhwHandle h, uint8_t *ready)
{
    return bh_word("GetIsDmiBufferReady_BHW", h, ready);
}

BH_EXPORT int32_t SetDmiCaptureTrigger_BHW(BhwHandle h, uint8_t on)
{
    // The trigger takes no channel: bh_flag sends the on/off value alone.
    return bh_flag("SetDmiCaptureTrigger_BHW", h, on);
}

#ifndef BH_NO_ALIGN_VIEW
BH_EXPORT int32_t SetAlignViewIndicator_BHW(BhwHandle h, uint8_t on)
{
    return bh_flag("SetAlignViewIndicator_BHW", h, on);
}
#endif
