// The console's 32-bit data maps as measurements: the phase resolution each map's counts (and the
// fit terms of re.fit) were made with, a map that a failed step sized left without data, the frames
// and map a failed acquisition left, and the figures of re.fit and re.pv a step that did not finish
// leaves.
#pragma once

#include <cstdint>

struct mt_matrix_t;

// The phase resolution (0 LO, 1 HI, 2 SUPER, as di.phaseRes) the counts of a gl. data map were made
// with: connect unwraps them, and fit and ptov turn them into Angstrom, by it whatever di.phaseRes
// says later. A map not yet made reads HI, the default resolution.
int32_t MapPhaseRes(const mt_matrix_t *map);
void SetMapPhaseRes(const mt_matrix_t *map, int32_t res);

// Angstrom per count of a map of that resolution: a fringe is half the 632.8 nm wavelength.
double AngstromPerCount(int32_t res);

// A map that a step sized, then failed to fill or wrote nothing into, holds no data afterwards: the
// steps after it say there is none instead of measuring the block the re-size left unfilled; nor, for
// gl.data_mat, are its figures left in re.fit and re.pv (ForgetMeasuredFigures). A failed status is
// then raised as a BASIC error.
void CheckMapFilled(mt_matrix_t *map, int32_t status, bool written = true);

// The phase resolution of the terms in re.fit: that of the map `fit` fitted them to. `remove` takes
// them to the resolution of the map it removes them from.
int32_t FitPhaseRes();
void SetFitPhaseRes(int32_t res);

// A step of the measurement that did not finish leaves no figures in re.fit and re.pv: they are
// the earlier measurement's (or this one's up to a map the step took away), and a program going on
// past the error (an on error handler that reports what it has) would read them as this one's. The
// fit's type stays, and so do the sums of the measurements before (re.stat_*), a series' totals.
void ForgetMeasuredFigures();

// A refused or failed acquisition leaves no frames and no map: gl.fb_mat, gl.ac_mat and gl.data_mat
// are emptied, so that a convert after it says there are no frames, and connect, fit, remove and
// ptov that there is no map, instead of measuring an earlier acquisition's frames or map again as
// this one's; nor figures in re.fit and re.pv (ForgetMeasuredFigures).
void ForgetAcquiredFrames();
