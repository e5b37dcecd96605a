#!/usr/bin/python3
"""Connect against an independent reference: scikit-image's unwrap_phase and the known surface.

For synthetic wrapped maps (tilt, sphere, saddle, islands, a masked disk, noise) the
driver unwraps with connect; within every 4-connected region of its output the surface
must equal unwrap_phase's up to a constant multiple of the period, and across regions
(the joining) it must equal the known surface up to one multiple of the period.

usage: connect_reference.py DRIVER
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage
from skimage.restoration import unwrap_phase

P = 32768            # counts per fringe of phase resolution 1
INVALID = 0x7FFFFFF8
N = 128


def write_map(path, a):
    h, w = a.shape
    with open(path, "wb") as f:
        f.write(struct.pack("<ii", w, h))
        f.write(a.astype("<i4").tobytes())


def read_map(path):
    with open(path, "rb") as f:
        w, h = struct.unpack("<ii", f.read(8))
        return np.frombuffer(f.read(), dtype="<i4").reshape(h, w).astype(np.int64)


def grid():
    y, x = np.mgrid[0:N, 0:N].astype(float)
    return (x - N / 2) / (N / 2), (y - N / 2) / (N / 2)   # -1 .. 1


def case_tilt():
    x, y = grid()
    return 22.0 * x - 13.0 * y, np.ones((N, N), bool), None


def case_sphere():
    x, y = grid()
    return 6.0 * (x ** 2 + y ** 2) + 3.0 * x, np.ones((N, N), bool), None


def case_saddle():
    x, y = grid()
    return 7.0 * (x ** 2 - y ** 2) - 2.0 * y, np.ones((N, N), bool), None


def case_disk():
    x, y = grid()
    return 5.0 * (x ** 2 + y ** 2) + 6.0 * x + 4.0 * y, x ** 2 + y ** 2 < 0.8 ** 2, None


def case_islands():
    # Separate islands of one quadratic surface, each far from the others.
    x, y = grid()
    mask = np.zeros((N, N), bool)
    for cx, cy, r in [(-0.5, -0.5, 0.35), (0.5, -0.45, 0.25), (-0.45, 0.55, 0.2), (0.5, 0.5, 0.3), (0.0, 0.0, 0.1)]:
        mask |= (x - cx) ** 2 + (y - cy) ** 2 < r ** 2
    mask[:, 62:66] = False   # and a moat through the middle
    return 4.0 * (x ** 2 + y ** 2) + 8.0 * x - 5.0 * y + 2.0 * x * y, mask, None


def case_noise():
    # Small phase noise plus 1% of pixels thrown up to 0.45 fringe off (residues the
    # pre-filter has to remove); checked against the smooth surface by fringe order.
    x, y = grid()
    rng = np.random.default_rng(1234)
    smooth = 5.0 * (x ** 2 + y ** 2) + 4.0 * x
    noisy = smooth + rng.normal(0.0, 0.02, (N, N))
    spikes = rng.random((N, N)) < 0.01
    noisy = np.where(spikes, noisy + rng.uniform(-0.45, 0.45, (N, N)), noisy)
    return noisy, np.ones((N, N), bool), smooth


# name, surface, least share of valid pixels kept, least share of each region agreeing
# with unwrap_phase
CASES = [("tilt", case_tilt, 1.0, 1.0), ("sphere", case_sphere, 1.0, 1.0), ("saddle", case_saddle, 1.0, 1.0),
         ("disk", case_disk, 1.0, 1.0), ("islands", case_islands, 1.0, 1.0), ("noise", case_noise, 0.9, 0.999)]


def check(name, fringes, mask, out, min_cover, min_agree, smooth):
    """Returns a list of failure texts."""
    fails = []
    true_counts = np.round(fringes * P).astype(np.int64)
    valid = out < INVALID
    if np.any(valid & ~mask):
        fails.append("valid output outside the valid input")
    cover = valid.sum() / mask.sum()
    if cover < min_cover:
        fails.append("only %.3f of the valid pixels kept" % cover)

    # The reference unwrapping of the same wrapped data.
    counts = np.where(mask, np.mod(true_counts, P), 0)
    rad = counts / P * 2 * np.pi
    rad = np.where(rad >= np.pi, rad - 2 * np.pi, rad)
    ref = unwrap_phase(np.ma.masked_array(rad, ~mask))
    ref_counts = np.asarray(ref) / (2 * np.pi) * P

    labels, n = ndimage.label(valid)   # 4-connectivity
    for k in range(1, n + 1):
        sel = labels == k
        diff = out[sel] - ref_counts[sel]
        m = np.round(diff / P)
        mode = np.bincount((m - m.min()).astype(int)).argmax() + m.min()
        agree = (np.abs(diff - mode * P) <= 2).mean()
        if agree < min_agree:
            fails.append("region %d (%d px): %.4f agree with unwrap_phase" % (k, sel.sum(), agree))

    # The joining: the whole output is the known surface shifted by one multiple of P
    # (exactly for clean data; in the right fringe for noisy data).
    if smooth is None:
        d = out[valid] - true_counts[valid]
        shift = np.round(np.median(d) / P) * P
        bad = np.count_nonzero(d != shift)
    else:
        d = out[valid] - np.round(smooth * P)[valid]
        shift = np.round(np.median(d) / P) * P
        bad = np.count_nonzero(np.abs(d - shift) >= P / 2)
    if bad:
        fails.append("%d of %d pixels not on the known surface (+%d P)" % (bad, d.size, shift // P))
    print("%-8s regions %3d  kept %.3f  %s" % (name, n, cover, "ok" if not fails else "FAIL"))
    return fails


def main():
    driver = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, make, min_cover, min_agree in CASES:
            fringes, mask, smooth = make()
            counts = np.mod(np.round(fringes * P).astype(np.int64), P)
            inp = np.where(mask, counts, INVALID)
            src, dst = os.path.join(tmp, name + ".in"), os.path.join(tmp, name + ".out")
            write_map(src, inp)
            run = subprocess.run([driver, src, dst], capture_output=True, text=True)
            if run.returncode != 0 or not run.stdout.startswith("status 0 "):
                failures.append("%s: driver %d %s %s" % (name, run.returncode, run.stdout.strip(), run.stderr.strip()))
                continue
            out = read_map(dst)
            failures += ["%s: %s" % (name, f) for f in check(name, fringes, mask, out, min_cover, min_agree, smooth)]
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
