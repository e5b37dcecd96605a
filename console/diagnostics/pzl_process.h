// The PZT linearity diagnostic: lines of the bucket frames across tilt fringes, their fringe phase
// by a DFT at the fringe frequency, the phase errors against a reference, and a cubic through them
// that gives the gain error, nonlinearity and trim of the ramp. A BASIC program drives it by steps.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/window.h"

struct rampInfo;
struct sysInfo;

// Runs one step of the diagnostic on the acquisition matrix (gl.ac_mat), whose acquisitions so far
// `acquisition` counts, with the mean and modulation maps (gl.ref_mat, gl.data_mat) for normalised
// lines; step 8 writes its four results to the outputs (re.fit_rms, re.pzl_gain_err, re.pzl_lin_err,
// re.pzl_trim_err). 0, ERR_NOT_ENOUGH_DATA (a failed step; a step of 4 to 8 after one of 3 to 8 that
// failed and has not succeeded since; no selected ramp; steps 4 to 8 without a set-up of step 3, or
// after another acquisition, window or frame count than it set up) or ERR_INVALID_PARAM (no such
// step; more lines or buckets than the buffers hold).
int32_t pzl_process(sysInfo *si, mt_matrix_t *acq, uint32_t acquisition, mt_matrix_t *mean, mt_matrix_t *mod,
                    int32_t step, int32_t arg, double *fit_rms, double *gain_err, double *nonlin, double *trim);

// ---- internals, open to the tests ----

constexpr int32_t PZL_MAX_LINES = 600;     // processed lines the buffers hold
constexpr int32_t PZL_MAX_VALUES = 7800;   // buckets x lines (13 buckets of 600 lines)
constexpr float PZL_NO_RESULT = 1e9f;      // a line without a result
constexpr int32_t PZL_DFT_MAX = 1060;      // samples a DFT line takes at most
constexpr int32_t PZL_SPECTRUM_SIZE = 31;  // floats of a line spectrum

// The parameter record; the names are those of the "pztlin.txt" dump.
struct pzl_params_t {
    Window window;          // window of the acquisition matrix (step 3)
    rampInfo *ramp;         // selected ramp entry, refreshed at every call; null when none
    int16_t n_buckets;      // frames of the acquisition matrix
    int16_t lp360;          // lines per fringe of phase
    double lpfield;         // lines per camera field, cameraVPeriod / 2
    double dpfield;         // phase step per field in degrees: +-45, +-90 or 0
    int16_t cpfield;        // lines processed (step 4)
    int16_t lstep;          // line step between processed lines, 1 to 20
    double favg;            // mean fringe count per line (step 4)
    mt_matrix_t *mean;      // mean map, refreshed at every call
    mt_matrix_t *mod;       // modulation map, refreshed at every call
    int32_t range;          // saturation level of the acquisition matrix
    int16_t movingref;      // 1: reference phases from the bucket data; 0: from the reference frame
    int16_t cameraFrameXfer;
    double fit_rms;
    double gain_err;
    double nonlin;
    double trim;
};

// The record and its buffers, kept between calls (zero at process start).
struct pzl_state_t {
    pzl_params_t p;
    float pzlLineFreq[PZL_MAX_LINES];
    float pzlPhase[PZL_MAX_VALUES];
    float pzlRefPhase[PZL_MAX_LINES];
    float pzlMag[PZL_MAX_LINES];
    mt_matrix_t pzlAcqHeader;   // header of the acquisition matrix as step 3 saw it (no block before)
    uint32_t pzlAcquisition;    // the acquisition step 3 set up
    mt_matrix_t pzlRefFrame;    // one-frame reference, owned here
    int32_t pzlNormalize;
    int32_t pzlFftSize;
    uint32_t pzlFailedSteps;    // bit k: step k (3 to 8) failed and has not succeeded since
};
pzl_state_t *pzl_state();

// Wraps an angle in degrees once into -180 .. 180.
double pzl_wrap(double degrees);

// Whether an intensity matrix has at least one frame and its block holds every one of them.
bool pzl_has_frames(const mt_matrix_t *m);
// Width samples of a line of a bucket frame into out, saturated samples repaired from their
// neighbours where possible; normalised when pzlNormalize is set. The samples it had to zero, or
// -1 (no such bucket or line, failed normalisation).
int32_t pzl_get_line(pzl_state_t *s, const mt_matrix_t *m, int32_t bucket, int32_t line, int16_t *out);
// Normalises samples of a line by the mean and modulation maps; 1 when a map has no data.
int32_t pzl_normalize(pzl_params_t *p, int32_t line, int16_t *samples, int32_t width);
// Fringe count of a line from a 512-, 256- or 128-point FFT; spectrum gets 31 magnitudes.
// 0, -1 (no peak above bin 4), 1 (line too short) or 2 (frequency too high).
int32_t pzl_line_fft(pzl_state_t *s, const int16_t *samples, int32_t n, double *fringes, float *spectrum);
// DFT of a line at the whole fringe count of f: samples used, magnitude and phase (degrees).
void pzl_dft_line(const int16_t *samples, int32_t n, int32_t *used, double f, float *magnitude, float *phase);
// Fringe count of every processed line of a one-frame matrix into pzlLineFreq, and favg. 0 or 1.
int32_t pzl_fringe_freq(pzl_state_t *s, const mt_matrix_t *frame);
// DFT phases of every processed line of every frame of m (frame after frame), magnitudes of the
// last frame. 0 or 1.
int32_t pzl_dft_lines(pzl_state_t *s, const mt_matrix_t *m, float *magnitudes, float *phases);
// dpfield from the phases of buckets 0 and 1. 0 or 1.
int32_t pzl_step_sign(pzl_state_t *s);
// Reference phases from the buckets themselves.
void pzl_moving_ref(pzl_state_t *s);
// Phases of pzlPhase become phase errors against the reference.
void pzl_phase_errors(pzl_state_t *s);
// Usable-lines check and, over more than one set, the cubic fit and its results; a divisor above
// 0 corrects the ramp. 0, or the status of a failed fit (nothing stored then).
int32_t pzl_calc_results(pzl_state_t *s, int32_t divisor, int32_t sets, const float *values);
// Saturation count of a line of bucket 0; and its spectrum printed in dB.
int32_t pzl_show_line(pzl_state_t *s, const mt_matrix_t *m, int32_t line);
int32_t pzl_line_spectrum(pzl_state_t *s, const mt_matrix_t *m, int32_t line);
// The record, one field a line, into the named file, replacing it once whole: 0, or
// ERR_CANT_CREATE_FILE / ERR_CANT_WRITE_FILE after saying why.
int32_t pzl_write_params(const pzl_params_t *p, const char *path);
