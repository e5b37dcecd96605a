#!/usr/bin/python3
"""Checks `fit` then `remove` against numpy written from the formulas: the least-squares surface of
the fit's type over the valid pixels of the map it was fitted to (coordinates from the window's
centre pixel), taken to the counts of the map it is removed from (4096, 32768 or 131072 counts a
fringe for phase resolutions 0, 1 and 2), and subtracted pixel by pixel, rounded to whole counts.

usage: remove_reference.py CASES_FILE
The file holds cases one after another, each as little-endian 32-bit integers: fit type, the fit's
phase resolution, the removal map's phase resolution, width, height; then the map fitted, the map
removed from and what `remove` left, each height rows of width values.
Prints one line per case (ok or FAIL with the worst pixel) and exits 1 when any case fails."""
import sys

import numpy as np

INVALID = 0x7FFFFFF8
PERIOD = {0: 4096, 1: 32768, 2: 131072}


def basis(ftype, x, y):
    one = np.ones_like(x)
    return {0: [one], 1: [one, x, y], 2: [one, x, y, x * x + y * y],
            3: [one, x, y, x * y, x * x, y * y]}[ftype]


def expected(ftype, fit_res, map_res, fitted, removed):
    h, w = fitted.shape
    yy, xx = np.mgrid[0:h, 0:w]
    x = (xx - ((w - 1) >> 1)).astype(np.float64)
    y = (yy - ((h - 1) >> 1)).astype(np.float64)
    valid = fitted < INVALID
    terms = basis(ftype, x[valid], y[valid])
    a = np.stack(terms, axis=1)
    coef, *_ = np.linalg.lstsq(a, fitted[valid].astype(np.float64), rcond=None)
    coef *= PERIOD[map_res] / PERIOD[fit_res]
    model = sum(c * t for c, t in zip(coef, basis(ftype, x, y)))
    rounded = np.where(model >= 0, np.floor(model + 0.5), np.ceil(model - 0.5)).astype(np.int64)
    out = removed.astype(np.int64) - rounded
    return np.where(removed < INVALID, out, removed.astype(np.int64))


def main():
    data = np.fromfile(sys.argv[1], dtype='<i4')
    at, failures, cases = 0, 0, 0
    while at < data.size:
        ftype, fit_res, map_res, w, h = (int(v) for v in data[at:at + 5])
        at += 5
        maps = []
        for _ in range(3):
            maps.append(data[at:at + w * h].reshape(h, w))
            at += w * h
        fitted, removed, left = maps
        want = expected(ftype, fit_res, map_res, fitted, removed)
        worst = int(np.max(np.abs(left.astype(np.int64) - want)))
        name = 'type %d fitted at %d removed at %d' % (ftype, fit_res, map_res)
        cases += 1
        # The fitted terms differ from numpy's in their last bits and the removal carries fractions of
        # 2^-30: a pixel's rounding may differ by one count, never more.
        if worst > 1 or not np.array_equal(left >= INVALID, removed >= INVALID):
            failures += 1
            r, c = np.unravel_index(np.argmax(np.abs(left.astype(np.int64) - want)), want.shape)
            print('FAIL %s: pixel (%d, %d) is %d, the reference %d' % (name, c, r, left[r, c], want[r, c]))
        else:
            print('ok   %s' % name)
    print('%d cases, %d failures' % (cases, failures))
    return 1 if failures or cases == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
