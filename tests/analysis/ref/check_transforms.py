#!/usr/bin/python3
"""Checks our transforms against numpy/scipy written straight from the formulas: FFTW-based transforms
against numpy.fft, the fixed-point FFT against a float DFT, the fringe slope filter against scipy's
Savitzky-Golay derivative, apodization windows against numpy's window functions, quarter turns against
numpy.rot90, and projection spectra against a float pipeline.

usage: check_transforms.py PATH_TO_transforms_driver"""
import subprocess
import sys

import numpy as np
from scipy.signal import savgol_coeffs

DRIVER = sys.argv[1]
rng = np.random.default_rng(20240611)
failures = []


# Every case is queued and the driver runs once over all of them.
queue = []


def run(args, values, nout, then):
    """Queues one driver command whose output of nout tokens is handed to then()."""
    text = ' '.join(str(a) for a in args) + '\n' + '\n'.join(
        repr(float(v)) if isinstance(v, (float, np.floating)) else str(int(v)) for v in values)
    queue.append((text, nout, then))


def run_queue():
    out = subprocess.run([DRIVER], input='\n'.join(t for t, _, _ in queue) + '\n', capture_output=True,
                         text=True, check=True).stdout.split()
    at = 0
    for _, nout, then in queue:
        then(out[at:at + nout])
        at += nout


def check(name, ok, detail=''):
    if not ok:
        failures.append(name + (': ' + detail if detail else ''))
    print(('ok   ' if ok else 'FAIL ') + name)


def fftw_block():
    for n, dims in ((100, 1), (128, 1), (1, 1), (16, 2), (12, 2)):
        shape = (n,) if dims == 1 else (n, n)
        x = (rng.standard_normal(shape) + 1j * rng.standard_normal(shape)).astype(np.complex64)
        for scale in (0, 1):
            def then(out, n=n, dims=dims, scale=scale, shape=shape, x=x):
                st = int(out[0])
                got = np.array(out[1:], dtype=np.float64)
                got = (got[:x.size] + 1j * got[x.size:]).reshape(shape)
                xd = x.astype(np.complex128)
                if scale == 0:   # exponent sign +1, unscaled
                    want = (np.fft.ifft(xd) * n) if dims == 1 else (np.fft.ifft2(xd) * n * n)
                else:            # exponent sign -1, divided by the point count
                    want = (np.fft.fft(xd) / n) if dims == 1 else (np.fft.fft2(xd) / (n * n))
                err = np.max(np.abs(got - want)) / max(1.0, np.max(np.abs(want)))
                check(f'fft_2d_block n={n} dims={dims} scale={scale}', st == 0 and err < 1e-5, f'st={st} err={err}')
            run(['fft', n, dims, scale], np.concatenate([x.real.ravel(), x.imag.ravel()]), 1 + 2 * x.size, then)


def fixed_fft():
    for n, direction, guard in ((256, 0, 1), (256, 1, 0), (2048, 0, 1), (8, 1, 1)):
        re = rng.integers(-20000, 20001, n)
        im = rng.integers(-20000, 20001, n)

        def then(out, n=n, direction=direction, guard=guard, x=re + 1j * im):
            ex = int(out[0])
            got = np.array(out[1:1 + n], dtype=np.float64) + 1j * np.array(out[1 + n:], dtype=np.float64)
            # direction 1 multiplies by e^(-i theta): the usual DFT; otherwise e^(+i theta).
            want = np.fft.fft(x) if direction == 1 else np.fft.ifft(x) * n
            want = want / 2.0 ** ex
            err = np.max(np.abs(got - want))
            tol = 4 * int(np.log2(n)) + 2e-4 * np.max(np.abs(want))
            check(f'fixed-point FFT n={n} dir={direction} guard={guard} (exponent {ex})', err < tol,
                  f'err={err:.1f} tol={tol:.1f}')
        run(['fixfft', n, direction, guard], np.concatenate([re, im]), 1 + 2 * n, then)


def slope_filter():
    for width, length, fill in ((60, 11, 7), (200, 21, 100), (9, 9, 0), (31, 3, 5)):
        row = rng.integers(0, 4096, width)
        row[rng.integers(0, width, 3)] = 65535  # saturated: read as the fill value

        def then(out, width=width, length=length, fill=fill, row=row):
            got = np.array(out, dtype=np.int64)
            v = np.where(row == 65535, fill, row).astype(np.float64)
            half = length // 2
            k = np.arange(-half, half + 1)
            # Savitzky-Golay first derivative of a straight-line fit: k / sum(k^2).
            c = savgol_coeffs(length, 1, deriv=1, use='dot') * np.sum(k * k)
            want = np.zeros(width)
            for i in range(half, width - half):
                want[i] = np.dot(c, v[i - half:i + half + 1])
            check(f'slope filter width={width} L={length}', np.array_equal(got, np.rint(want).astype(np.int64)),
                  f'{got[:8]} vs {np.rint(want[:8])}')
        run(['filter', width, length, fill], row, width, then)


def resample_line():
    for m, n in ((640, 1024), (1024, 1024), (37, 1024), (5, 3)):
        x = rng.integers(-30000, 30000, m)

        def then(out, m=m, n=n, x=x):
            got = np.array(out, dtype=np.float64)
            want = np.interp(np.arange(n) * (m - 1) / (n - 1), np.arange(m), x)
            check(f'mt_resample_line {m}->{n}', np.max(np.abs(got - want)) < 1.0)
        run(['resample_line', m, n], x, n, then)


def apodize():
    n = 129
    data = rng.standard_normal(n).astype(np.float32)
    for typ, w in ((3, 48 * np.hanning(n) * np.sqrt(2 / 1728)), (4, 50 * np.hamming(n) * np.sqrt(2 / 1987)),
                   (5, 50 * np.blackman(n) * np.sqrt(2 / 1523)), (2, np.ones(n))):
        def then(out, typ=typ, w=w):
            got = np.array(out, dtype=np.float64)
            check(f'fft_apodize type {typ}', np.max(np.abs(got - data.astype(np.float64) * w)) < 1e-5)
        run(['apodize', typ, n], data, n, then)
        if typ in (3, 4, 5):  # each window has mean square 1 over a period
            check(f'window {typ} mean square 1', abs(np.mean(w[:-1] ** 2) - 1) < 1e-3)


def rotate90():
    w, h = 5, 3
    a = rng.integers(-1000, 1000, (h, w))
    for angle, k in ((90, 1), (-90, -1)):
        def then(out, angle=angle, k=k):
            st, ow, oh = int(out[0]), int(out[1]), int(out[2])
            got = np.array(out[3:], dtype=np.int64).reshape(oh, ow)
            check(f'mt_rotate90_32 {angle}', st == 0 and np.array_equal(got, np.rot90(a, k)))
        run(['rotate90', w, h, angle], a.ravel(), 3 + w * h, then)


def spectra():
    n, period = 64, 4096
    y, x = np.mgrid[0:n, 0:n]
    for a, b in ((3.3, 5.7), (-6.2, 1.45)):
        turns = (a * x + b * y) / n
        phase = np.rint(np.mod(turns, 1.0) * period).astype(np.int64) % period
        phase[10:14, 20:30] = 0x7FFFFFF8  # invalid pixels count as zero phasors

        def then(out, a=a, b=b, phase=phase):
            st = int(out[0])
            col = np.array(out[3:3 + 2048], dtype=np.float64)
            row = np.array(out[3 + 2048:], dtype=np.float64)
            z = np.where(phase != 0x7FFFFFF8, np.exp(2j * np.pi * phase / period), 0)
            line_c = np.zeros(2048, complex)
            line_c[:n] = z.sum(axis=0)
            line_r = np.zeros(2048, complex)
            line_r[(2048 - n) // 2:(2048 - n) // 2 + n] = z.sum(axis=1)
            for name, got, line in (('column', col, line_c), ('row', row, line_r)):
                want = np.fft.fftshift(np.abs(np.fft.ifft(line)) ** 2)  # exponent sign +1
                g = got / got.max()
                r = want / want.max()
                # Phasors are quantized to 2048 steps and 15 bits: the peak may move to a neighbouring
                # bin when two bins are nearly equal.
                check(f'projection spectrum {name} a={a} b={b}',
                      st == 0 and abs(int(np.argmax(got)) - int(np.argmax(want))) <= 1 and np.max(np.abs(g - r)) < 0.06,
                      f'st={st} peak {np.argmax(got)} vs {np.argmax(want)} diff {np.max(np.abs(g - r)):.3f}')
        run(['spectra', n, 0, 1.0], phase.ravel(), 3 + 4096, then)


for test in (fftw_block, fixed_fft, slope_filter, resample_line, apodize, rotate90, spectra):
    test()
run_queue()
if failures:
    print('\n'.join(['FAILED:'] + failures))
    sys.exit(1)
print('all transform reference checks passed')
