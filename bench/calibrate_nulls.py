#!/usr/bin/env python3
"""Calibration of the three nulls of qorstudy measure --null (through the qor module,
which runs the same code): how often each rejects at 0.05 on data simulated under its
null, and how often on data placed by the field (its power).

    PYTHONPATH=build/python /usr/bin/python3 bench/calibrate_nulls.py [--sets 1000]
        [--power-sets 200] [--shuffles 99] [--field-kappa 4] [--jobs 4]

(--sets 0 runs the power alone.)

Every data set is 12 plants x 30 organs, analysed with the bundled example's
parameters (qor.default_params()). Organs are generated from the oldest to the
youngest, as a plant makes them; each design is a small generator of its own here:

  uniform   every organ at an angle uniform on the circle, whatever came before
            (the position null holds)
  iid       divergences independent and identically distributed, normal around
            137.5 degrees with sd 25 (their order is exchangeable: the shuffle null
            holds)
  clock     each organ the next older one plus 137.5 degrees plus von Mises noise
            (kappa 10), no field (the golden null holds)
  field     each organ at the least-inhibited angle of the ring that its older organs
            make (the model's own inhibition, alpha, beta, Distance, MaxPrims of the
            parameters) plus von Mises noise (kappa 4, or --field-kappa): the
            alternative, for power

A test rejects when its pooled p is at most 0.05. Each rate is given with its 95 %
Wilson interval. Data set k of a design uses the seed k (1, 2, ...).
"""
import argparse
import math
import os
import sys
import tempfile
import time
import warnings

import numpy as np

import qor

PLANTS, ORGANS = 12, 30
LEVEL = 0.05
TURN = 6.283  # the model's turn, radians, for the 360 degrees of its files


def wilson(k, n):
    z = 1.959963984540054
    p = k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return 100 * max(0.0, centre - half), 100 * min(1.0, centre + half)


def least_inhibited(angles_deg, c, params, points=720):
    """The ring angle (file degrees) of least inhibition on organ c from its older
    organs c+1 .. c+MaxPrims, placed as the model places them (ages are the indices)."""
    last = min(c + params["MaxPrims"], len(angles_deg) - 1)
    if last <= c:
        return None
    j = np.arange(c + 1, last + 1)
    r = (j - c) * params["Distance"] + 1.0
    theta = np.asarray(angles_deg)[j] / 360.0 * TURN
    px, py = r * np.cos(theta), r * np.sin(theta)
    ring = np.arange(points) * TURN / points
    dx = np.cos(ring)[:, None] - px[None, :]
    dy = np.sin(ring)[:, None] - py[None, :]
    field = (np.exp(-params["alpha"] * np.hypot(dx, dy)) *
             np.exp(-params["beta"] * (j - c))[None, :]).sum(axis=1)
    return ring[np.argmin(field)] / TURN * 360.0


def plant(design, rng, params, kappa):
    """Absolute angles (file degrees) of the organs, index 0 the youngest."""
    a = np.zeros(ORGANS)
    a[ORGANS - 1] = rng.uniform(0, 360)
    for c in range(ORGANS - 2, -1, -1):
        if design == "uniform":
            a[c] = rng.uniform(0, 360)
        elif design == "iid":
            a[c] = a[c + 1] - rng.normal(137.5, 25.0)
        elif design == "clock":
            a[c] = a[c + 1] + 137.5 + math.degrees(rng.vonmises(0.0, 10.0))
        elif design == "field":
            best = least_inhibited(a, c, params)
            a[c] = best + math.degrees(rng.vonmises(0.0, kappa))
        else:
            raise ValueError(design)
    return a


def record_line(rid, a):
    """The model's record line: age 0 for the youngest, then each divergence (to the
    next older organ) and its age."""
    tokens = [str(rid), "0"]
    for j in range(1, ORGANS):
        tokens += [repr(float(a[j] - a[j - 1])), str(j)]
    return " ".join(tokens)


def data_set(design, seed, params, directory, kappa=4.0):
    rng = np.random.default_rng(seed)
    lines = [record_line(p + 1, plant(design, rng, params, kappa)) for p in range(PLANTS)]
    path = os.path.join(directory, "input.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return qor.read_records(path)


def pooled_p(records, params, nulls, shuffles, jobs, seed):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        frame = qor.measure(records, params, nulls=nulls, shuffles=shuffles if "shuffle" in nulls
                            else 0, seed=seed, jobs=jobs)
    pooled = qor.summary(frame).pooled.iloc[0]
    return {kind: float(pooled["p_" + kind]) for kind in nulls}


def report(null, design, what, rejected, n, goal=None):
    low, high = wilson(rejected, n)
    line = (f"null={null}  data sets={n} ({PLANTS} plants x {ORGANS} organs, {what}, "
            f"seed 1..{n})\nrejected at {LEVEL}: {rejected} ({100 * rejected / n:.1f} %, "
            f"95 % Wilson {low:.1f}-{high:.1f} %)")
    if goal is not None:
        lo, hi = goal
        met = lo <= 100 * rejected / n <= hi
        line += f"   goal {lo:g}-{hi:g} %: {'met' if met else 'NOT met'}"
    print(line, flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--sets", type=int, default=1000, help="data sets per null design")
    ap.add_argument("--power-sets", type=int, default=200, help="data sets of the field design")
    ap.add_argument("--shuffles", type=int, default=99, help="the shuffle null's permutations")
    ap.add_argument("--field-kappa", type=float, default=4.0,
                    help="the von Mises noise of the field design")
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    params = qor.default_params()
    print(f"parameters: {params}; shuffle null with {args.shuffles} permutations", flush=True)
    designs = [
        ("position", "uniform", "uniform placement", (3.5, 6.5)),
        ("shuffle", "iid", "exchangeable divergences N(137.5, 25)", (0, 6.5)),
        ("golden", "clock", "137.5 deg clock, von Mises kappa 10, no field", (0, 6.5)),
    ]
    with tempfile.TemporaryDirectory() as directory:
        for null, design, what, goal in designs if args.sets > 0 else []:
            start = time.monotonic()
            rejected = 0
            for seed in range(1, args.sets + 1):
                records = data_set(design, seed, params, directory)
                p = pooled_p(records, params, [null], args.shuffles, args.jobs, seed)[null]
                rejected += p <= LEVEL
            report(null, design, what, rejected, args.sets, goal)
            print(f"  ({time.monotonic() - start:.0f} s)", flush=True)
        start = time.monotonic()
        power = {"position": 0, "shuffle": 0, "golden": 0}
        for seed in range(1, args.power_sets + 1):
            records = data_set("field", seed, params, directory, args.field_kappa)
            p = pooled_p(records, params, list(power), args.shuffles, args.jobs, seed)
            for kind in power:
                power[kind] += p[kind] <= LEVEL
        for kind, rejected in power.items():
            report(kind, "field",
                   f"least-inhibited angle + von Mises kappa {args.field_kappa:g} (power)",
                   rejected, args.power_sets)
        print(f"  ({time.monotonic() - start:.0f} s)", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
