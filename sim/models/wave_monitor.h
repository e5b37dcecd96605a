// The wave monitor on a serial line: ASCII commands ended by a carriage return, answered in binary by
// one of four reply kinds (an ACK or NAK byte; data bytes; data bytes and an ACK; a little-endian
// count, its data and an ACK). It switches its laser after a delay, reports status words and its
// calibration (4 or 40 bytes), and runs wavelength sweeps on the camera's frame clock: a sweep starts
// a set number of frames after "RS=" or "QR=" and lasts its buckets, each bucket shifting the phase
// by one step, which the world sees as the PZT displacement the monitor drives. Asking for a sweep
// triggers the camera (the grab's frame 0 starts then), and "BS?" answers the frame counters of the
// grab's first frame and of the sweep's bucket 0.
//
// Keys of its [[devices]] entry: calibrated, cal_block (40-byte block, flag 30), buckets_240 (flag 31),
// laser_on, laser_delay_ms, start_frames, step_nm (phase step per bucket; default a quarter fringe of
// the scenario's wavelength), step_range (the tuning range per bucket, "RR=" range over its buckets, at
// which a sweep started with "RS=" steps step_nm: the step follows the ramp gain the program sets;
// default 419.6, the WsHvt demo's 5-bucket gain 2098; a built-in "QR=" sweep always steps step_nm),
// system_gain, max_range, min_rate, max_rate (status words 3 to 5, units of 10^6), cal_age_s, status1,
// status2, status7.
// Settings (sim_device_set): "laser_stuck", "error_flags", "not_calibrated", "mode_hop",
// "invalid_sweep", "endless_sweep", "sweep_cut" (every sweep ends this many buckets short) (standing
// faults), "acq_start_frame" (the frame the grab started on, which "BS?" counts from), "status_ms" (a
// monitor slow to answer: each "RS?" is answered that many ms after it came, every answer after it
// waits its turn, and the log notes each "RS?" answer as it leaves with an entry "<- RS?"; 0, the
// default: at once). States: "laser_on", "sweeping", "sweep_start_frame", "buckets",
// "range", "cal_value", "scale", "sweeps", "frame", "step_nm" (the step of the last sweep).
// Faults of its plan it shapes itself: nak (a NAK byte instead of the answer); the host carries out
// drop, late, garble and hangup.
#pragma once

#include "sim/model_registry.h"

extern const ModelKind kWaveMonitorKind;

