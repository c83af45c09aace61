"""The analysis written plainly in NumPy, against the project's own on the same records:
the time each takes on one thread, and whether they give the same doubles (every least,
greatest and actual inhibition compared bit for bit).

    PYTHONPATH=build/python /usr/bin/python3 bench/numpy_analysis.py [MODEL_DIR] [REPEATS]

MODEL_DIR defaults to examples/. The windows are batched: every window with the same
number of acting primordia is summed in one array, primordium by primordium in record
order, so each sum adds its terms in the core's order. It runs twice: with NumPy's own
power (vectorised; on this machine its results differ from the C library's pow in the
last bits, so the sums do too, and the script says how many and by how much) and with
the C library's pow called per element (math.pow through numpy.frompyfunc: the core's
very doubles, at the cost of a Python call per term). Cosines and sines are always the
C library's (math.cos, math.sin), taken once per angle.
"""

import math
import sys
import time
import warnings

import numpy as np

import qor

BASE = 2.71828  # the inhibition's base
TURN = 6.283    # the ring's turn, radians


def windows(records, p):
    """(record, first, last) for every analysis, by the model's rule."""
    for r, rec in enumerate(records):
        count = len(rec)
        first = 0
        while first + p["MinPrims"] < count:
            yield r, first, min(first + p["MaxPrims"], count - 1)
            first += 1


LIBM_POW = np.frompyfunc(math.pow, 2, 1)


def libm_power(base, y):
    return LIBM_POW(base, y).astype(np.float64)


def analyse(records, p, power=np.power):
    """least, greatest and actual inhibition of every window, in window order."""
    points = p["RingPoints"]
    angle = TURN * np.arange(points, dtype=np.float64) / points
    ring_x = np.array([math.cos(a) for a in angle])
    ring_y = np.array([math.sin(a) for a in angle])
    ages = [np.array(rec.ages) for rec in records]
    cos_a = [np.array([math.cos(a) for a in rec.angles]) for rec in records]
    sin_a = [np.array([math.sin(a) for a in rec.angles]) for rec in records]
    all_windows = list(windows(records, p))
    by_acting = {}
    for i, (r, first, last) in enumerate(all_windows):
        by_acting.setdefault(last - first, []).append(i)
    least = np.empty(len(all_windows))
    greatest = np.empty(len(all_windows))
    actual = np.empty(len(all_windows))
    for acting, rows in by_acting.items():
        n = len(rows)
        xs = np.empty((n, acting + 1))
        ys = np.empty((n, acting + 1))
        dage = np.empty((n, acting + 1))
        for k, i in enumerate(rows):
            r, first, last = all_windows[i]
            radius = (ages[r][first:last + 1] - ages[r][first]) * p["Distance"] + 1
            xs[k] = cos_a[r][first:last + 1] * radius
            ys[k] = sin_a[r][first:last + 1] * radius
            dage[k] = ages[r][first:last + 1] - ages[r][first]
        factor = power(BASE, -p["beta"] * dage)
        ring = np.zeros((n, points))
        at = np.zeros(n)
        for j in range(1, acting + 1):
            dx = ring_x[None, :] - xs[:, j:j + 1]
            dy = ring_y[None, :] - ys[:, j:j + 1]
            ring += power(BASE, -p["alpha"] * np.sqrt(dx * dx + dy * dy)) * factor[:, j:j + 1]
            ax, ay = xs[:, 0] - xs[:, j], ys[:, 0] - ys[:, j]
            at += power(BASE, -p["alpha"] * np.sqrt(ax * ax + ay * ay)) * factor[:, j]
        least[rows] = np.minimum(ring.min(axis=1), 1e101) if acting else 0.0
        greatest[rows] = ring.max(axis=1) if acting else 0.0
        actual[rows] = at
    return least, greatest, actual


def best_of(repeats, f):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - start)
    return min(times), result


def compare(frame, results):
    """(values that differ, largest relative difference) against qor.measure's."""
    differ, worst = 0, 0.0
    for column, values in zip(("min_inhib", "max_inhib", "actual_inhib"), results):
        ours = np.asarray(frame[column], dtype=np.float64)
        differ += int((ours != values).sum())
        scale = np.maximum(np.abs(ours), np.finfo(float).tiny)
        worst = max(worst, float(np.max(np.abs(ours - values) / scale)))
    return differ, worst


def main():
    where = sys.argv[1] if len(sys.argv) > 1 else "examples"
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    p = qor.read_params(where)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the example's notes on its input
        records = qor.read_records(where)
    ours, frame = best_of(repeats, lambda: qor.measure(records, p, jobs=1))
    print(f"{len(frame)} analyses of {len(records)} records, RingPoints {p['RingPoints']}, "
          f"MaxPrims {p['MaxPrims']}; best of {repeats}")
    print(f"qor.measure, one thread:          {ours:8.3f} s (every column of measure)")
    exact = True
    for name, power in (("NumPy's power", np.power), ("the C library's pow", libm_power)):
        took, results = best_of(repeats if power is np.power else 1,
                                lambda: analyse(records, p, power))
        differ, worst = compare(frame, results)
        same = "the same doubles" if differ == 0 else \
            f"{differ} of {3 * len(frame)} values differ, by at most {worst:.1e} relative"
        print(f"NumPy with {name + ':':20} {took:8.3f} s ({took / ours:.2f} x): {same}")
        exact = exact and (differ == 0 or power is np.power)
    return 0 if exact else 1


if __name__ == "__main__":
    sys.exit(main())
