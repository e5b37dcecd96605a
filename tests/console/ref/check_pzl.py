#!/usr/bin/python3
"""Checks the linearity diagnostic's numerics against numpy written from the formulas: the polynomial
fit against numpy.polyfit, the line DFT against a float64 sum, the fringe count of the line FFT
against numpy.fft with numpy's Hann window.

usage: check_pzl.py PATH_TO_pzl_driver"""
import subprocess
import sys

import numpy as np

DRIVER = sys.argv[1]
rng = np.random.default_rng(20240923)
failures = []
queue = []


def run(text, then):
    queue.append((text, then))


def run_queue():
    out = subprocess.run([DRIVER], input=''.join(t for t, _ in queue), capture_output=True, text=True,
                         check=True).stdout.splitlines()
    assert len(out) == len(queue), (len(out), len(queue))
    for (_, then), line in zip(queue, out):
        then(line.split())


def check(name, ok, detail=''):
    if not ok:
        failures.append(name + (': ' + detail if detail else ''))
    print(('ok   ' if ok else 'FAIL ') + name)


def fit(name, ncoef, x, y, want_status=0):
    x = np.asarray(x, dtype=np.float32)
    y = np.asarray(y, dtype=np.float32)
    text = f'fit {ncoef} {len(x)}\n' + ''.join(f'{a!r} {b!r}\n' for a, b in zip(x.tolist(), y.tolist()))

    def then(out):
        status = int(out[0])
        if want_status != 0 or status != 0:
            check(name, status == want_status, f'status {status}')
            return
        got = np.array([float(v) for v in out[1:1 + ncoef]])
        rms = float(out[5])
        xd, yd = x.astype(np.float64), y.astype(np.float64)
        want = np.polyfit(xd, yd, ncoef - 1)[::-1]
        fitted = np.polyval(got[::-1], xd)
        wanted = np.polyval(want[::-1], xd)
        want_rms = np.sqrt(np.mean((wanted - yd) ** 2))
        span = max(1.0, np.ptp(yd))
        curve = np.max(np.abs(fitted - wanted)) / span
        rms_err = abs(rms - want_rms) / max(want_rms, 1e-9 * span)
        ok = curve < 1e-7 and rms_err < 1e-5
        # Where x stays small the coefficients themselves are well determined.
        if np.max(np.abs(xd)) <= 10:
            ok = ok and np.allclose(got, want, rtol=1e-7, atol=1e-9 * span)
        check(name, ok, f'curve {curve:.2e} rms {rms:.6g}/{want_rms:.6g} coef {got} vs {want}')
    run(text, then)


def fits():
    x = np.linspace(-5, 7, 40)
    fit('line through noisy points', 2, x, 3.0 - 0.5 * x + rng.normal(0, 0.1, x.size))
    fit('quadratic', 3, x, 1.0 + 0.2 * x - 0.03 * x ** 2 + rng.normal(0, 0.05, x.size))
    fit('cubic, exact', 4, x, 0.5 - x + 0.25 * x ** 2 + 0.01 * x ** 3)
    fit('cubic, noisy', 4, x, 2.0 + 0.1 * x ** 3 + rng.normal(0, 0.3, x.size))
    # Line positions of five buckets of 262.5 lines, 48 lines each, as the diagnostic fits them.
    xs = np.concatenate([16 + b * 262.5 + 10 * np.arange(48) for b in range(5)])
    e = -4.5 * np.repeat(np.arange(5), 48) + 2e-6 * (xs - 700) ** 2 + rng.normal(0, 0.4, xs.size)
    fit('phase errors against line position', 4, xs, e)
    fit('thirteen buckets', 4, np.concatenate([b * 262.5 + 10 * np.arange(48) for b in range(13)]),
        rng.normal(0, 2.0, 13 * 48))
    fit('ncoef 5 is refused', 5, x, x, want_status=242)
    fit('ncoef 1 is refused', 1, x, x, want_status=242)
    fit('fewer points than coefficients', 4, [1.0, 2.0, 3.0], [1.0, 0.0, 2.0], want_status=326)
    fit('no points', 2, [], [], want_status=326)


def dft(name, n, f, samples):
    samples = np.clip(np.round(samples), -32768, 32767).astype(np.int64)
    text = f'dft {n} {f!r}\n' + ' '.join(str(v) for v in samples) + '\n'

    def then(out):
        used, mag, phase = int(out[0]), float(out[1]), float(out[2])
        m = min(n, 1060)
        whole = np.trunc(f)
        want_used = min(int(0.5 + whole * m / f), m)
        s = samples[(m - want_used) // 2:(m - want_used) // 2 + want_used].astype(np.float64)
        i = np.arange(want_used)
        w = s * (1 - np.cos(2 * np.pi * i / want_used))
        om = 2 * np.pi * whole / want_used
        c = np.sum(w * np.cos(om * i))
        sn = -np.sum(w * np.sin(om * i))
        want_mag = np.sqrt((c * c + sn * sn) * (m // want_used))
        want_phase = np.degrees(np.arctan2(c, sn))
        dphase = abs((phase - want_phase + 180) % 360 - 180)
        check(name, used == want_used and abs(mag - want_mag) <= 1e-4 * want_mag and dphase < 1e-2,
              f'used {used}/{want_used} mag {mag}/{want_mag} phase {phase}/{want_phase}')
    run(text, then)


def line(n, fringes, phase, mean=2000.0, amp=1500.0, noise=0.0):
    i = np.arange(n)
    return mean + amp * np.cos(2 * np.pi * fringes * i / n + phase) + rng.normal(0, noise, n) if noise else \
        mean + amp * np.cos(2 * np.pi * fringes * i / n + phase)


def dfts():
    for n, f, ph in ((640, 10.0, 0.3), (640, 10.37, -2.0), (512, 7.8, 1.0), (1200, 12.4, 2.5), (300, 4.2, -0.7)):
        dft(f'dft n={n} f={f}', n, f, line(n, f, ph, noise=20.0))


def fft(name, samples):
    samples = np.clip(np.round(samples), -32768, 32767).astype(np.int64)
    n = len(samples)
    text = f'fft {n}\n' + ' '.join(str(v) for v in samples) + '\n'

    def then(out):
        status, fringes = int(out[0]), float(out[1])
        N = 512 if n >= 512 else 256 if n >= 256 else 128
        first = (n - N) // 2
        x = samples[first:first + N].astype(np.float64) * np.hanning(N)
        mag = np.abs(np.fft.fft(x))
        kmax = N * 30 // n
        p = 4 + int(np.argmax(mag[4:kmax + 1])) if kmax >= 4 else 4
        if p <= 4:
            want_status, want = -1, 0.0
        elif p == kmax:
            want_status, want = 2, 0.0
        else:
            want_status = 0
            want = (p + (mag[p + 1] - mag[p - 1]) / (2 * (2 * mag[p] - mag[p - 1] - mag[p + 1]))) * n / N
        check(name, status == want_status and abs(fringes - want) < 1e-3, f'{status} {fringes} / {want_status} {want}')
    run(text, then)


def ffts():
    for n, f in ((640, 10.4), (512, 17.25), (1000, 21.0), (300, 6.6), (200, 3.1), (130, 5.5), (512, 31.0)):
        fft(f'fft n={n} fringes={f}', line(n, f, 0.8, noise=10.0))


fits()
dfts()
ffts()
run_queue()
if failures:
    print('\n'.join(failures))
    sys.exit(1)
