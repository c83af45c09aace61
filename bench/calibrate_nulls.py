#!/usr/bin/env python3
"""Calibration of the three nulls of qorstudy measure --null (through the qor module,
which runs the same code): how often each rejects at 0.05 on data simulated under its
null, and how often on data placed by the field (its power).

    PYTHONPATH=build/python /usr/bin/python3 bench/calibrate_nulls.py [--sets 1000]
        [--power-sets 200] [--shuffles 99] [--field-kappa 4] [--split 4] [--jobs 8]

(--sets 0 runs the power alone, --power-sets 0 the nulls alone; --jobs: worker processes, each taking one data set at a
time on one thread.)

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

Each null design runs twice: with every plant one record, and with --split of the 12
plants (default 4) recorded as two records at a missing angle (one organ's angle lost
at a random place, organs 8 to 21 from the youngest; records.csv names both records
with the plant's name), which the pooled tests must count as one plant.

A test rejects when its pooled p is at most 0.05. Each rate is given with its 95 %
Wilson interval. Data set k of a design uses the seed k (1, 2, ...).
"""
import argparse
import math
import multiprocessing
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


def record_line(rid, a, first=0):
    """The model's record line of the organs first .. of `a` (ages their indices): the
    youngest's age, then each divergence (to the next older organ) and its age."""
    tokens = [str(rid), str(first)]
    for j in range(first + 1, len(a)):
        tokens += [repr(float(a[j] - a[j - 1])), str(j)]
    return " ".join(tokens)


def data_set(design, seed, params, directory, kappa=4.0, split=0):
    """The data set's records; the first `split` plants lose one organ's angle and are
    two records each."""
    rng = np.random.default_rng(seed)
    lines, names = [], []
    for p in range(PLANTS):
        a = plant(design, rng, params, kappa)
        if p < split:
            gap = int(rng.integers(8, 22))
            parts = [(a[:gap], 0), (a, gap + 1)]
        else:
            parts = [(a, 0)]
        for angles, first in parts:
            lines.append(record_line(len(lines) + 1, angles, first))
            names.append(f"plant{p + 1}")
    path = os.path.join(directory, "input.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(directory, "records.csv"), "w") as f:
        f.write("record,plant\n" + "".join(f"{i + 1},{n}\n" for i, n in enumerate(names)))
    return qor.read_records(path)


def pooled_p(records, params, nulls, shuffles, jobs, seed):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        frame = qor.measure(records, params, nulls=nulls, shuffles=shuffles if "shuffle" in nulls
                            else 0, seed=seed, jobs=jobs)
    pooled = qor.summary(frame).pooled.iloc[0]
    return {kind: float(pooled["p_" + kind]) for kind in nulls}


_directory = None


def _start_worker(parent):
    global _directory
    _directory = tempfile.mkdtemp(dir=parent)


def pooled_p_of(task):
    """The pooled p of one data set: (design, seed, params, nulls, shuffles, kappa, split)."""
    design, seed, params, nulls, shuffles, kappa, split = task
    records = data_set(design, seed, params, _directory, kappa, split)
    return pooled_p(records, params, nulls, shuffles, 1, seed)


def report(null, design, what, rejected, n, goal=None, split=0):
    low, high = wilson(rejected, n)
    plants = f"{PLANTS} plants x {ORGANS} organs"
    if split:
        plants += f", {split} split in two records"
    line = (f"null={null}  data sets={n} ({plants}, {what}, "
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
    ap.add_argument("--split", type=int, default=4,
                    help="plants recorded as two records in the second run of each null design")
    ap.add_argument("--jobs", type=int, default=4, help="worker processes")
    args = ap.parse_args()
    if not 0 <= args.split <= PLANTS:
        ap.error(f"--split: 0 to {PLANTS}")
    if args.sets < 0 or args.power_sets < 0 or args.shuffles < 1 or args.jobs < 1:
        ap.error("--sets and --power-sets: 0 or more; --shuffles and --jobs: 1 or more")
    params = qor.default_params()
    print(f"parameters: {params}; shuffle null with {args.shuffles} permutations", flush=True)
    designs = [
        ("position", "uniform", "uniform placement", (3.5, 6.5)),
        ("shuffle", "iid", "exchangeable divergences N(137.5, 25)", (0, 6.5)),
        ("golden", "clock", "137.5 deg clock, von Mises kappa 10, no field", (0, 6.5)),
    ]
    splits = [0] + ([args.split] if args.split else [])
    with tempfile.TemporaryDirectory() as parent, \
            multiprocessing.Pool(args.jobs, initializer=_start_worker, initargs=(parent,)) as pool:
        for null, design, what, goal in designs if args.sets > 0 else []:
            for split in splits:
                start = time.monotonic()
                tasks = [(design, seed, params, [null], args.shuffles, 4.0, split)
                         for seed in range(1, args.sets + 1)]
                rejected = sum(p[null] <= LEVEL for p in pool.imap(pooled_p_of, tasks))
                report(null, design, what, rejected, args.sets, goal, split)
                print(f"  ({time.monotonic() - start:.0f} s)", flush=True)
        if args.power_sets == 0:
            return 0
        start = time.monotonic()
        power = {"position": 0, "shuffle": 0, "golden": 0}
        tasks = [("field", seed, params, list(power), args.shuffles, args.field_kappa, 0)
                 for seed in range(1, args.power_sets + 1)]
        for p in pool.imap(pooled_p_of, tasks):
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
