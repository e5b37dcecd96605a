#!/usr/bin/python3
"""Expected result of the PZT linearity diagnostic on a simulated instrument, from first principles:
the scenario's PZT response z(c) = gain * c * (1 + nonlinearity * c / 16383) driven by the ramp's
points (scaled by the ramp gain onto the board's output), each camera row sampled at its own line
time, the fringe phase 4 pi z / lambda; then the diagnostic's own arithmetic on those phases (step
sign, moving reference, phase errors, cubic fit against line position).

usage: pzt_linearity.py RAMP_FILE key=value ...
keys: gain (ramp gain), update (ramp update rate, tenths of a microsecond per point), rate (camera
frames per second), lines (line periods per frame), pzt_gain (nm per count), pzt_nl, wavelength (nm),
y0, height, lstep, buckets, lpfield, lp360
prints: nonlinearity gain_error trim"""
import sys

import numpy as np

ramp_file = sys.argv[1]
k = {a.split('=')[0]: float(a.split('=')[1]) for a in sys.argv[2:]}

data = open(ramp_file, 'rb').read()
n_points = int.from_bytes(data[16:20], 'big')
points = np.frombuffer(data[328:328 + 2 * n_points], dtype='>u2').astype(np.int64)

# The board's output for a point: scaled by gain / 4095 onto 0 .. 15883, 500 counts above the
# bottom of the PZT's range at a scaled 0.
scaled = np.trunc((points & 0x3FFF) * k['gain'] / 4095.0 + 0.5)
counts = scaled + 500.0
trigger = int(np.argmax((points & 0x8000) != 0))

point_us = k['update'] * 0.1
frame_us = 1e6 / k['rate']
line_us = frame_us / k['lines']
exposure_us = frame_us          # the whole frame period: the PZT is taken at its middle


def phase_deg(bucket, row):
    t = bucket * frame_us + row * line_us + exposure_us / 2
    i = np.minimum(np.floor(trigger + t / point_us).astype(np.int64), n_points - 1)
    c = counts[i]
    z = k['pzt_gain'] * c * (1 + k['pzt_nl'] * c / 16383.0)
    return 720.0 * z / k['wavelength']


def wrap(a):
    return np.where(a > 180, a - 360, np.where(a < -180, a + 360, a))


buckets, lstep = int(k['buckets']), int(k['lstep'])
lines = int(k['height']) // lstep
rows = k['y0'] + lstep * np.arange(lines)
# The DFT phase of a line falls as the fringes' phase grows.
p = np.array([wrap(((-phase_deg(b, rows)) + 180) % 360 - 180) for b in range(buckets)])

step = 45.0 if buckets >= 10 else 90.0
mean = np.mean(wrap(p[0] - p[1]))
dp = -step if mean < -step / 2 else (0.0 if mean < step / 2 else step)

acc = np.zeros(lines)
q = 0.0
for b in range(1, buckets):
    q = wrap(q + dp)
    acc += wrap(wrap(p[b] - p[0]) + q)
ref = wrap(acc / buckets + p[0])
o = wrap(ref[0] - p[0][0])
x, y = [], []
for b in range(buckets):
    e = wrap(wrap(wrap(p[b] - ref) + o))
    o = wrap(o + dp)
    x.extend(k['y0'] + b * k['lpfield'] + lstep * np.arange(lines))
    y.extend(e)
a0, a1, a2, a3 = np.polyfit(np.array(x), np.array(y), 3)[::-1]
x0 = buckets * k['lpfield'] / 2 - k['lpfield'] / 2
slope = a1 + 2 * a2 * x0 + 3 * a3 * x0 ** 2
curvature = a2 + 3 * a3 * x0
lp = k['lp360']
nonlin = curvature * lp ** 2 / 4
trim = a3 * lp ** 3 / 8
if dp > 0:
    nonlin, trim = -nonlin, -trim
print(f'{nonlin:.6g} {-100 * slope * lp / 360:.6g} {trim:.6g}')
