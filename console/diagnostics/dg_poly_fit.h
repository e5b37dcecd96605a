// Least-squares polynomial fit of up to a cubic through a list of (x, y) points.
#pragma once

#include <cstdint>

struct mt_vector_t;

// Fits y = c0 + c1 x [+ c2 x^2 [+ c3 x^3]] (ncoef 2, 3 or 4) to the pair list (mt_pair_t elements,
// its count in use) through the normal equations, solved by solve_linear; rms = sqrt(mean squared
// residual). 0, ERR_INVALID_PARAM for another ncoef, or the solver's status (nothing written then).
int32_t dg_poly_fit(const mt_vector_t *points, int32_t ncoef, double *coef, double *rms);
