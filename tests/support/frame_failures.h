// The frame-grabber library's frame failure codes, the text its error report gives for each, and the
// status the console ends with: one table for the tests of the library double and of the world.
#pragma once

struct FrameFailure {
    int code;
    const char *text;
    const char *status;
};

inline constexpr FrameFailure kFrameFailures[] = {
    {16, "Timed Out Waiting for Frames", "ERR_ACQ_TIMEOUT"},
    {17, "Frame Buffer Overflow", "ERR_LOST_FRAME"},
    {18, "Data Corrupt", "ERR_FRAME_DATA_CORRUPT"},
    {21, "Missed Frame", "ERR_LOST_FRAME"},
    {25, "Field Drop", "ERR_LOST_FRAME"},
    {77, "Unknown", "ERR_UNKNOWN"},
};
