"""Reference phase analysis in numpy, written from the formulas: bucket phase and modulation,
s-factor and step map, polynomial surface fits with their solver, and peak-to-valley statistics."""
import numpy as np

INVALID = 0x7FFFFFF8
SATURATED = 65535
TWO_PI = 6.283185307179586
GAIN = {5: 2.0, 7: 8.0, 11: 3.7, 13: 47.0}
MOD_LIMIT = 2147483639.0


def period(res):
    return 131072 if res == 2 else 32768 if res == 1 else 4096


def tdiv(a, b):
    """Integer division truncating toward zero (arrays of int64)."""
    q = np.abs(a) // np.abs(b)
    return np.where((a < 0) != (b < 0), -q, q)


def _counts(y, x, F):
    return np.trunc(np.arctan2(y.astype(np.float64), x.astype(np.float64)) * F + 0.5).astype(np.int64)


def _modulation(y, x, S):
    yd = y.astype(np.float64)
    xd = x.astype(np.float64)
    m = np.trunc(np.minimum(np.sqrt(yd * yd + xd * xd) * 65535.0 / S + 0.5, MOD_LIMIT))
    return m.astype(np.int64)


def bucket_sums(v):
    """(y, x) of the 5-, 7- and 13-frame sets; v is int64 (frames, ...)."""
    n = v.shape[0]
    I = [v[k] for k in range(n)]
    if n == 5:
        return 2 * I[2] - I[0] - I[4], 2 * (I[1] - I[3])
    if n == 7:
        return 8 * I[3] - 4 * I[5] - 4 * I[1], 7 * (I[2] - I[4]) - I[0] + I[6]
    if n == 13:
        y = 4 * (3 * (2 * I[6] - I[2] - I[3] - I[9] - I[10]) + 4 * (I[5] + I[7]) - I[1] - I[11])
        x = 3 * (7 * (I[4] - I[8]) - I[0] + I[12]) + 4 * (3 * (I[3] - I[9]) + 4 * (I[5] - I[7]) - I[1] + I[11])
        return y, x
    raise ValueError(n)


def calc_phase(frames, full_scale, min_mod, res, want_mod):
    """Phase (and modulation) maps of frames (n, h, w) uint16; None for a refused call."""
    n = frames.shape[0]
    R = period(res)
    K = GAIN[n]
    T = int(min_mod * K + 0.5)
    S = float(int(full_scale * K + 0.5))
    F = R / TWO_PI
    v = frames.astype(np.int64)
    sat = (frames == SATURATED).any(axis=0)
    if n == 11:
        I = [v[k] for k in range(11)]
        y1 = 2 * (I[4] + I[5]) - (I[8] + I[9]) - I[0] - I[1]
        x1 = 2 * (I[2] + I[3] - I[6] - I[7])
        y2 = 2 * (I[5] + I[6]) - I[1] - I[2] - I[9] - I[10]
        x2 = 2 * (I[3] + I[4] - I[7] - I[8])
        ok = ~sat & (np.abs(y1) + np.abs(x1) >= T) & (np.abs(y2) + np.abs(x2) >= T)
        p1 = _counts(y1, x1, F)
        p2 = _counts(y2, x2, F)
        d = p2 - p1
        d = np.where(d < 0, d + R, np.where(d >= R, d - R, d))
        phase = np.where(ok, p1 + (d >> 1), INVALID)
        mod = None
        if want_mod:
            mod = np.where(ok, (_modulation(y1, x1, S) + _modulation(y2, x2, S)) // 2, INVALID)
    else:
        y, x = bucket_sums(v)
        ok = ~sat & (np.abs(y) + np.abs(x) >= T)
        phase = np.where(ok, _counts(y, x, F), INVALID)
        mod = np.where(ok, _modulation(y, x, S), INVALID) if want_mod else None
    return phase.astype(np.int32), (mod.astype(np.int32) if mod is not None else None)


def _ratio5(a, b, c, d, e):
    """(ok, r) of the five-frame ratio 128 (1 + 2 cos step)."""
    first = np.abs(b - c) <= np.abs(c - d)
    num = np.where(first, b - e, a - d)
    den = np.where(first, c - d, b - c)
    ok = den != 0
    r = tdiv(num * 128, np.where(ok, den, 1))
    return ok, r


def sfactor(frames, elem_res, step):
    """Mean s-factor over the sampling lattice; frames (n, h, w) of pixel values."""
    n, h, w = frames.shape
    if step < 1:
        return 32768
    if n in (5, 11):
        seven = False
        used = [0, 1, 2, 3, 4] if n < 10 else [0, 2, 4, 6, 8]
    elif n in (7, 8, 13):
        seven = True
        used = list(range(7)) if n < 13 else list(range(0, 13, 2))
    else:
        return 32768
    rows, cols = [], []
    offset = 0
    for r in range(0, h, step):
        for c in range(offset, w, step):
            rows.append(r)
            cols.append(c)
        offset = (offset + 1) % step
    rows = np.array(rows, dtype=np.int64)
    cols = np.array(cols, dtype=np.int64)
    v = [frames[k][rows, cols].astype(np.int64) for k in used]
    full = (1 << elem_res) - 1
    ok = np.ones(rows.shape, dtype=bool)
    for vk in v:
        ok &= vk < full
    ok &= v[0] + v[1] + v[2] + v[3] >= 15
    ok &= np.abs(v[0] - v[2]) + np.abs(v[1] - v[3]) > 8
    if seven:
        a, b, c, d, e, f, g = v
        A = 2 * (b + f) - 4 * d
        B = 4 * (c - e)
        first = np.abs(B) <= np.abs(A)
        num = np.where(first, a + g - (c + e), b - f)
        den = np.where(first, A, tdiv(B, np.full_like(B, 2)))
        ok &= den != 0
        r = tdiv(num * 256, np.where(den != 0, den, 1))
        ok &= (r >= -256) & (r <= 256)
    else:
        okr, r = _ratio5(*v)
        ok &= okr & (r >= -128) & (r <= 384)
    count = int(ok.sum())
    if count == 0:
        return 32768
    total = int(r[ok].sum())
    mean = abs(total) // count * (1 if total >= 0 else -1)
    return mean if seven else mean - 128


def calvert(frames, min_mod):
    """(map, frames after) of the step map; frames (n, h, w) uint16 with n >= 5."""
    frames = frames.copy()
    n = frames.shape[0]
    v = frames.astype(np.int64)
    if n < 10:
        a, b, c, d, e = v[0], v[1], v[2], v[3], v[4]
        sat = (frames[:5] == SATURATED).any(axis=0)
    else:
        a, b, c, d, e = (v[0] + v[1], v[2] + v[3], v[4] + v[5], v[6] + v[7], v[8] + v[9])
        sat = (frames[:10] == SATURATED).any(axis=0)
    okr, r = _ratio5(a, b, c, d, e)
    good = ~sat & (np.abs(a - c) + np.abs(b - d) > min_mod) & okr & (r >= -128) & (r <= 384)
    out = np.where(good, r - 128, INVALID).astype(np.int32)
    if n < 10:
        frames[:5, sat] = SATURATED
    return out, frames


def solve_linear(A, b):
    """Gaussian elimination with partial pivoting (first largest pivot), back substitution."""
    n = len(b)
    w = [[float(A[i][j]) for j in range(n)] + [float(b[i])] for i in range(n)]
    for k in range(n):
        p = k
        for r in range(k + 1, n):
            if abs(w[r][k]) > abs(w[p][k]):
                p = r
        if p != k:
            w[k], w[p] = w[p], w[k]
        if abs(w[k][k]) < 1e-10:
            return None
        for i in range(k + 1, n):
            f = w[i][k] / w[k][k]
            w[i][k] = 0.0
            for j in range(k + 1, n + 1):
                w[i][j] -= f * w[k][j]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        s = w[i][n]
        for j in range(n - 1, i, -1):
            s -= w[i][j] * x[j]
        x[i] = s / w[i][i]
    return x


def fit_surface(zmap, win_off, size, ftype):
    """Least-squares fit over a window of zmap (rows, cols) starting at win_off (row, col) with size (h, w)."""
    r0, c0 = win_off
    h, w = size
    z = zmap[r0:r0 + h, c0:c0 + w].astype(np.int64)
    yy, xx = np.mgrid[0:h, 0:w]
    y = (yy - ((h - 1) >> 1)).astype(np.float64)
    x = (xx - ((w - 1) >> 1)).astype(np.float64)
    valid = z < INVALID
    y, x, zf = y[valid], x[valid], z[valid].astype(np.float64)
    one = np.ones_like(x)
    unknowns = {0: [one], 1: [one, y, x], 2: [one, y, x, x * x + y * y],
                3: [one, y, x, x * y, y * y, x * x]}[ftype]
    n = len(unknowns)
    A = [[float(np.sum(unknowns[i] * unknowns[j])) for j in range(n)] for i in range(n)]
    b = [float(np.sum(unknowns[i] * zf)) for i in range(n)]
    S = float(np.sum(zf * zf))
    u = solve_linear(A, b)
    if u is None:
        return None
    npoints = int(A[0][0])
    explained = 0.0
    for i in range(n):
        explained += u[i] * b[i]
    q = (S - explained) / npoints
    rms = float(np.sqrt(q)) if q > 0 else 0.0
    names = {0: ['offset'], 1: ['offset', 'y', 'x'], 2: ['offset', 'y', 'x', 'x2y2'],
             3: ['offset', 'y', 'x', 'xy', 'y2', 'x2']}[ftype]
    out = dict(offset=0.0, x=0.0, y=0.0, x2y2=0.0, xy=0.0, x2=0.0, y2=0.0)
    out.update(zip(names, u))
    out['rms'] = rms
    out['npoints'] = npoints
    return out


def map_stats(zmap, win_off, size, origin):
    """Peak, valley, mean and first positions (map coordinates) of the valid values of a window."""
    r0, c0 = win_off
    h, w = size
    z = zmap[r0:r0 + h, c0:c0 + w].astype(np.int64)
    valid = z < INVALID
    if not valid.any():
        return None
    vals = z[valid]
    peak, valley = int(vals.max()), int(vals.min())
    pr, pc = np.argwhere(valid & (z == peak))[0]
    vr, vc = np.argwhere(valid & (z == valley))[0]
    ox, oy = origin
    return dict(pv=peak - valley, peak=peak, valley=valley, mean=int(vals.sum()) / int(valid.sum()),
                peak_x=ox + c0 + int(pc), peak_y=oy + r0 + int(pr),
                valley_x=ox + c0 + int(vc), valley_y=oy + r0 + int(vr), npoints=int(valid.sum()))
