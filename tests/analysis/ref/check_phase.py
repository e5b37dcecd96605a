#!/usr/bin/python3
"""Compares our phase maps, s-factors, step maps, fits and statistics bit for bit with the numpy reference
on synthetic interferograms of known surfaces, and the pixel rule of 16-bit frames above half scale.

usage: check_phase.py PATH_TO_phase_driver"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phase_ref as ref  # noqa: E402

W, H = 64, 48
ORIGIN = (3, 5)  # window x, y of the test images
# Phase maps are also made on a window whose rows and pixel count leave partial vectors at the ends.
PHASE_SIZES = ((W, H), (67, 45))
# The instruction sets the driver's phase passes are held to (TINKRA_PHASE_ISA), so that the AVX2 and
# baseline passes are checked on a machine with AVX-512 (a road the machine lacks runs its best).
ROADS = ('avx512', 'avx2', 'baseline')
failures = []


class Batch:
    """Cases of one kind: inputs are written first, the driver runs them all in one process,
    then each case's check sees its output."""

    def __init__(self, driver, tmp, env=None):
        self.driver, self.tmp, self.cases = driver, tmp, []
        self.env = dict(os.environ, **(env or {}))

    def add(self, cmd, payload, check):
        self.cases.append((cmd, payload, check))

    def run(self):
        args = [self.driver]
        for i, (cmd, payload, _) in enumerate(self.cases):
            inp = os.path.join(self.tmp, '%s%d.in' % (cmd, i))
            with open(inp, 'wb') as f:
                f.write(payload)
            args += [cmd, inp, inp[:-3] + '.out']
        subprocess.run(args, check=True, env=self.env)
        for i, (cmd, _, check) in enumerate(self.cases):
            with open(os.path.join(self.tmp, '%s%d.out' % (cmd, i)), 'rb') as f:
                check(f.read())


def i32(*vals):
    return struct.pack('<%di' % len(vals), *vals)


def window(x, y, w, h):
    return i32(x, y, w, h)


def surfaces(rng, w=W, h=H):
    """Named phase surfaces (radians) over h x w pixels."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    cx, cy = (w - 1) / 2, (h - 1) / 2
    return {
        'plane': 0.35 * xx - 0.2 * yy + 0.3,
        'sphere': 0.012 * ((xx - cx) ** 2 + (yy - cy) ** 2) - 2.0,
        'saddle': 0.01 * ((xx - cx) ** 2 - (yy - cy) ** 2),
        'step': np.where(xx < w / 2, 0.4, 2.9) + 0.05 * yy,
        'noise': rng.uniform(-np.pi, np.pi, (h, w)),
    }


def interferogram(rng, phi, n, bits, special=True):
    """n frames of A + B cos(phi + k delta) with noise, saturated and weakly modulated pixels."""
    full = (1 << bits) - 1
    delta = np.pi / 2 if n in (5, 7) else np.pi / 4
    A, B = (0.5 * full, 0.45 * full)
    Bmap = np.full(phi.shape, B)
    if special:
        Bmap[10:14, 20:30] = 0.0004 * full  # weakly modulated patch
    k = np.arange(n).reshape(n, 1, 1)
    frames = A + Bmap * np.cos(phi + k * delta) + rng.normal(0, 0.004 * full, (n,) + phi.shape)
    frames = np.clip(np.rint(frames), 0, full).astype(np.uint16)
    if special:
        frames[:, 2, 3] = frames[0, 2, 3]              # no modulation at all
        frames[n // 2, 30, 40] = 65535                 # saturated in one frame
        frames[0, 31, 41] = 65535
        frames[n - 1, 32, 42] = 65534 if bits == 16 else frames[n - 1, 32, 42]
        if bits == 16:
            # Values whose bits together cover all 16 bits, none saturated.
            frames[:, 40, 50] = np.array([0xFF00, 0x00FF, 0x8001, 0x7FFE, 0x1234] * 3)[:n]
            frames[:, 41, 50] = np.array([60000, 5000, 61000, 4000, 59000] * 3)[:n]
    return frames


def check_equal(name, ours, theirs):
    ours = np.asarray(ours)
    theirs = np.asarray(theirs)
    if ours.shape != theirs.shape or not np.array_equal(ours, theirs):
        bad = np.argwhere(ours != theirs) if ours.shape == theirs.shape else 'shape'
        failures.append('%s: %s differ, e.g. %s' % (name, 'values' if ours.shape == theirs.shape else 'shape',
                                                     str(bad[:3]).replace('\n', ' ')))


def check_phase(driver, tmp, rng):
    cases = []
    for w, h in PHASE_SIZES:
        surf = surfaces(rng, w, h)
        for n in (5, 7, 11, 13):
            for bits in (8, 16):
                full = (1 << bits) - 1
                for sname, phi in surf.items():
                    frames = interferogram(rng, phi, n, bits)
                    for res in (0, 1, 2, 7):
                        cases.append((n, bits, sname, res, frames, full))
    for road in ROADS:
        batch = Batch(driver, tmp, {'TINKRA_PHASE_ISA': road})
        for n, bits, sname, res, frames, full in cases:
            h, w = frames.shape[1:]
            min_mod = max(1, int(0.01 * 1.0 * full))
            want_mod = 1 if res != 1 else 0
            payload = (i32(n) + window(ORIGIN[0], ORIGIN[1], w, h) +
                       i32(full, min_mod, res, want_mod) + frames.astype('<u2').tobytes())
            name = 'phase n=%d bits=%d %dx%d %s res=%d %s' % (n, bits, w, h, sname, res, road)
            batch.add('phase', payload, lambda out, name=name, bits=bits, res=res, frames=frames, full=full,
                      min_mod=min_mod, want_mod=want_mod:
                      compare_phase(out, name, bits, res, frames, full, min_mod, want_mod))
        batch.run()


def compare_phase(out, name, bits, res, frames, full, min_mod, want_mod):
    h, w = frames.shape[1:]
    st = struct.unpack_from('<i', out)[0]
    phase = np.frombuffer(out, '<i4', h * w, 4).reshape(h, w)
    if st != 0:
        failures.append('%s: status %d' % (name, st))
        return
    rp, rm = ref.calc_phase(frames, full, min_mod, res, want_mod)
    check_equal(name, phase, rp)
    if want_mod:
        mod = np.frombuffer(out, '<i4', h * w, 4 + 4 * h * w).reshape(h, w)
        check_equal(name + ' modulation', mod, rm)
    # The special pixels must come out as the formulas say, not just alike.
    if phase[30, 40] != ref.INVALID or phase[2, 3] != ref.INVALID:
        failures.append(name + ': saturated or flat pixel not invalid')
    if bits == 16 and phase[40, 50] == ref.INVALID:
        failures.append(name + ': 16-bit pixel rejected')


def check_sixteen_bit_rule(driver, tmp, rng):
    """16-bit frames above half scale: a pixel is rejected when one of its frames is at full scale
    (65535), never for the bits its frames hold together, and the 11-frame pair sums are taken whole.
    Frames around 32768 hold between them every bit of 65535 in most pixels without being saturated;
    11 frames near the top have pair sums past 65535."""
    h, w = 5, 37
    phi = rng.uniform(-np.pi, np.pi, (h, w))
    sets = []
    for n in (5, 7, 11, 13):
        delta = np.pi / 2 if n in (5, 7) else np.pi / 4
        k = np.arange(n).reshape(n, 1, 1)
        around = np.rint(32768 + 1000 * np.cos(phi + k * delta)).astype(np.uint16)
        sets.append(('n=%d around 32768' % n, around, ()))
        saturated = around.copy()
        saturated[n // 2, 1, 3] = 65535
        saturated[0, 4, 36] = 65535
        sets.append(('n=%d around 32768, two pixels saturated' % n, saturated, ((1, 3), (4, 36))))
    k = np.arange(11).reshape(11, 1, 1)
    high = np.rint(58000 + 7000 * np.cos(phi + k * np.pi / 4)).astype(np.uint16)
    sets.append(('n=11 pair sums past 65535', high, ()))
    for road in ROADS:
        batch = Batch(driver, tmp, {'TINKRA_PHASE_ISA': road})
        for name, frames, rejected in sets:
            n = frames.shape[0]
            payload = (i32(n) + window(0, 0, w, h) + i32(65535, 10, 1, 1) + frames.astype('<u2').tobytes())
            batch.add('phase', payload, lambda out, name='16-bit rule %s %s' % (name, road), frames=frames,
                      rejected=rejected: compare_sixteen_bit_rule(out, name, frames, rejected))
        batch.run()
    # The rows tell the two rules apart: the bits of the frames around 32768 together reach 65535 in
    # most pixels, and the pair sums of the high frames wrapped at 16 bits would give other phases.
    around = sets[0][1]
    if (np.bitwise_or.reduce(around, axis=0) == 65535).sum() < h * w // 2:
        failures.append('16-bit rule: the frames around 32768 do not cover every bit in most pixels')
    v = high.astype(np.int64)
    y1 = 2 * (v[4] + v[5]) - (v[8] + v[9]) - v[0] - v[1]
    y1_wrapped = 2 * ((v[4] + v[5]) & 0xFFFF) - ((v[8] + v[9]) & 0xFFFF) - v[0] - v[1]
    if (y1 == y1_wrapped).all():
        failures.append('16-bit rule: no pair sum of the high frames passes 65535')


def compare_sixteen_bit_rule(out, name, frames, rejected):
    n, h, w = frames.shape
    st = struct.unpack_from('<i', out)[0]
    if st != 0:
        failures.append('%s: status %d' % (name, st))
        return
    phase = np.frombuffer(out, '<i4', h * w, 4).reshape(h, w)
    mod = np.frombuffer(out, '<i4', h * w, 4 + 4 * h * w).reshape(h, w)
    rp, rm = ref.calc_phase(frames, 65535, 10, 1, 1)
    check_equal(name, phase, rp)
    check_equal(name + ' modulation', mod, rm)
    want = np.zeros((h, w), dtype=bool)
    for r, c in rejected:
        want[r, c] = True
    got = phase == ref.INVALID
    if not np.array_equal(got, want):
        failures.append('%s: %d of %d pixels rejected (e.g. %s), not %s' % (
            name, got.sum(), h * w, np.argwhere(got)[:3].tolist(), np.argwhere(want).tolist()))


def check_sfactor(driver, tmp, rng):
    batch = Batch(driver, tmp)
    yy, xx = np.mgrid[0:H, 0:W - 2].astype(np.float64)
    phi = 0.3 * xx + 0.17 * yy
    for n in (5, 6, 7, 8, 11, 13):
        for elem_size, bits in ((1, 8), (2, 12), (2, 16)):
            full = (1 << bits) - 1
            for delta in (np.pi / 2, np.pi / 3, 0.4 * np.pi):
                k = np.arange(n).reshape(n, 1, 1)
                # The long sets step half as far, so that every second frame makes the set.
                d = delta / 2 if n >= (10 if n in (5, 11) else 13) else delta
                frames = 0.5 * full + 0.4 * full * np.cos(phi + k * d) + rng.normal(0, 0.01 * full, (n,) + phi.shape)
                frames = np.clip(np.rint(frames), 0, full).astype(np.uint16)
                frames[:, 6, 9] = full  # saturated pixel on the lattice of step 3
                for step in (0, 1, 2, 3, 7):
                    payload = (i32(n) + window(1, 2, W - 2, H) + i32(elem_size, bits, step) +
                               frames.astype('<u2').tobytes())
                    batch.add('sfactor', payload, lambda out, n=n, bits=bits, delta=delta, step=step, frames=frames:
                              compare_sfactor(out, n, bits, delta, step, frames))
    batch.run()


def compare_sfactor(out, n, bits, delta, step, frames):
    ours = struct.unpack('<i', out)[0]
    theirs = ref.sfactor(frames, bits, step)
    if ours != theirs:
        failures.append('sfactor n=%d bits=%d delta=%.3f step=%d: ours %d reference %d' %
                        (n, bits, delta, step, ours, theirs))
    if step == 1 and n == 5 and delta == np.pi / 2 and abs(theirs) > 8:
        failures.append('sfactor of a quarter-fringe step is %d, not near 0' % theirs)


def check_calvert(driver, tmp, rng):
    batch = Batch(driver, tmp)
    surf = surfaces(rng)
    for n in (5, 7, 10, 11):
        for bits in (8, 16):
            full = (1 << bits) - 1
            k = np.arange(n).reshape(n, 1, 1)
            frames = 0.5 * full + 0.45 * full * np.cos(surf['sphere'] + k * (np.pi / 2 if n < 10 else np.pi / 4))
            frames = np.clip(np.rint(frames + rng.normal(0, 0.003 * full, frames.shape)), 0, full).astype(np.uint16)
            frames[2, 7, 8] = 65535
            frames[:, 20, 20] = 100
            if bits == 16:
                frames[:5, 21, 21] = [0xFF00, 0x00FF, 0x8001, 0x7FFE, 0x1234]
            for min_mod in (1, int(0.01 * full) or 1):
                payload = i32(n) + window(0, 0, W, H) + i32(min_mod) + frames.astype('<u2').tobytes()
                batch.add('calvert', payload, lambda out, n=n, bits=bits, min_mod=min_mod, frames=frames.copy():
                          compare_calvert(out, n, bits, min_mod, frames))
    batch.run()


def compare_calvert(out, n, bits, min_mod, frames):
    st = struct.unpack_from('<i', out)[0]
    ours = np.frombuffer(out, '<i4', H * W, 4).reshape(H, W)
    after = np.frombuffer(out, '<u2', n * H * W, 4 + 4 * H * W).reshape(n, H, W)
    rmap, rframes = ref.calvert(frames, min_mod)
    name = 'calvert n=%d bits=%d min_mod=%d' % (n, bits, min_mod)
    if st != 0:
        failures.append('%s: status %d' % (name, st))
    check_equal(name, ours, rmap)
    check_equal(name + ' frames', after, rframes)


def make_map(rng, kind):
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    z = {
        'plane': 40 + 13 * xx - 7 * yy,
        'sphere': 3 * ((xx - 30) ** 2 + (yy - 20) ** 2) - 500,
        'saddle': 2 * (xx - 31) * (yy - 22) + (xx - 10) ** 2 - 0.5 * yy ** 2,
        'step': np.where(xx < 25, -3000, 4000) + 0 * yy,
        'noise': rng.integers(-200000, 200000, (H, W)),
    }[kind]
    z = np.rint(z + rng.normal(0, 3, (H, W))).astype(np.int64)
    z[rng.random((H, W)) < 0.08] = ref.INVALID
    z[5:9, 12:40] = ref.INVALID  # a run-breaking band
    return z.astype(np.int32)


def check_fit_and_stats(driver, tmp, rng):
    batch = Batch(driver, tmp)
    ox, oy = 10, -4
    windows = [(ox, oy, W, H), (ox + 3, oy + 2, 37, 30), (ox + 20, oy + 30, 8, 1), (ox + 5, oy + 6, 30, 3)]
    for kind in ('plane', 'sphere', 'saddle', 'step', 'noise'):
        z = make_map(rng, kind)
        head = window(ox, oy, W, H) + z.astype('<i4').tobytes()
        for wx, wy, ww, wh in windows:
            off = (wy - oy, wx - ox)
            for ftype in (0, 1, 2, 3):
                batch.add('fit', head + window(wx, wy, ww, wh) + i32(ftype),
                          lambda out, z=z, kind=kind, win=(wx, wy, ww, wh), off=off, ftype=ftype:
                          compare_fit(out, z, kind, win, off, ftype))
            batch.add('stats', head + window(wx, wy, ww, wh),
                      lambda out, z=z, kind=kind, win=(wx, wy, ww, wh), off=off, origin=(ox, oy):
                      compare_stats(out, z, kind, win, off, origin))
    batch.run()


def compare_fit(out, z, kind, win, off, ftype):
    wx, wy, ww, wh = win
    st = struct.unpack_from('<i', out)[0]
    vals = struct.unpack_from('<9d', out, 4)
    cx, cy, npts = struct.unpack_from('<3i', out, 4 + 72)
    theirs = ref.fit_surface(z, off, (wh, ww), ftype)
    name = 'fit %s type %d window %s' % (kind, ftype, (wx, wy, ww, wh))
    if theirs is None:
        if st == 0:
            failures.append(name + ': solved, reference finds it singular')
        return
    if st != 0:
        failures.append('%s: status %d' % (name, st))
        return
    expect = (theirs['offset'], theirs['x'], theirs['y'], theirs['x2y2'], theirs['xy'],
              theirs['x2'], theirs['y2'], theirs['rms'], theirs['rms'])
    if struct.pack('<9d', *vals) != struct.pack('<9d', *expect) or npts != theirs['npoints']:
        failures.append('%s: ours %s reference %s' % (name, vals, expect))
    if (cx, cy) != ((2 * wx + ww - 1) >> 1, (2 * wy + wh - 1) >> 1):
        failures.append('%s: centre %s' % (name, (cx, cy)))


def compare_stats(out, z, kind, win, off, origin):
    wx, wy, ww, wh = win
    ox, oy = origin
    st, pv, peak, valley = struct.unpack_from('<4i', out)
    mean = struct.unpack_from('<d', out, 16)[0]
    pos = struct.unpack_from('<5i', out, 24)
    theirs = ref.map_stats(z, off, (wh, ww), (ox, oy))
    name = 'stats %s window %s' % (kind, (wx, wy, ww, wh))
    if theirs is None:
        if st == 0:
            failures.append(name + ': values where the reference has none')
        return
    got = dict(pv=pv, peak=peak, valley=valley, mean=mean, peak_x=pos[0], peak_y=pos[1],
               valley_x=pos[2], valley_y=pos[3], npoints=pos[4])
    if st != 0 or got != theirs:
        failures.append('%s: status %d ours %s reference %s' % (name, st, got, theirs))


def main():
    driver = sys.argv[1]
    rng = np.random.default_rng(20240611)
    with tempfile.TemporaryDirectory() as tmp:
        check_phase(driver, tmp, rng)
        check_sfactor(driver, tmp, rng)
        check_calvert(driver, tmp, rng)
        check_fit_and_stats(driver, tmp, rng)
        check_sixteen_bit_rule(driver, tmp, np.random.default_rng(32768))
    for f in failures:
        print('FAIL', f)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
