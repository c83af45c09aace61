#!/usr/bin/env python3
"""Recovery and calibration of qorstudy fit, run as a user runs it.

For each parameter set, DATASETS data sets of 12 plants x 30 organs are simulated with
`qorstudy simulate` (seeds 1..DATASETS), imported with `qorstudy import` and fitted with
`qorstudy fit`. Printed per parameter set and parameter: how often the 95 % profile
interval covers the truth (with a 95 % Wilson interval), the median estimate against the
truth, and how often the clock is preferred by AIC. Then DATASETS clock-simulated data
sets (137.5 degrees with von Mises noise, kappa 8, a sign per plant, drawn here with
NumPy) are fitted and the share where the field is preferred is printed.

  bench/inference_recovery.py --qorstudy build/bin/qorstudy [--datasets 200]
      [--processes 4] [--free all|placement]

--free placement holds alpha, beta and Distance at the truth and fits the temperature
and lapse only (much quicker); all fits the five.
"""
import argparse
import csv
import math
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

import numpy as np

# alpha, beta, Distance, temperature, lapse
SETS = [
    ("example", 2.5, 0.4, 0.12, 0.01, 0.05),
    ("warm", 2.5, 0.4, 0.12, 0.05, 0.1),
    ("steep", 4.0, 0.6, 0.2, 0.02, 0.02),
]
NAMES = ["alpha", "beta", "Distance", "temperature", "lapse"]


def run(args):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode not in (0, 3):
        raise RuntimeError(" ".join(args) + ": " + r.stderr)
    return r


def read_rows(path):
    with open(path, newline="") as f:
        return {row[next(iter(row))]: row for row in csv.DictReader(f)}


def fit_dir(qorstudy, work, table, free, truth):
    model = os.path.join(work, "m")
    run([qorstudy, "import", table, "-o", model])
    args = [qorstudy, "fit", model, "-o", os.path.join(work, "fit"), "--jobs", "1"]
    if truth is not None and free == "placement":
        for name, value in zip(NAMES[:3], truth[:3]):
            args += ["--fix", f"{name}={value}"]
    run(args)
    return read_rows(os.path.join(work, "fit", "fit.csv")), read_rows(os.path.join(work, "fit", "models.csv"))


def field_job(job):
    qorstudy, set_index, seed, free = job
    name, *truth = SETS[set_index]
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "stems.csv")
        run([qorstudy, "simulate", "-o", table, "--plants", "12", "--organs", "30",
             "--set", f"alpha={truth[0]}", "--set", f"beta={truth[1]}", "--set", f"Distance={truth[2]}",
             "--temperature", str(truth[3]), "--lapse", str(truth[4]), "--seed", str(seed), "--jobs", "1"])
        fit, models = fit_dir(qorstudy, work, table, free, truth)
    return set_index, fit, models


def clock_job(job):
    qorstudy, seed, free = job
    rng = np.random.default_rng(seed)
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "stems.csv")
        with open(table, "w") as f:
            f.write("PlantID,angles,Internodes\n")
            for p in range(12):
                sign = 1 if rng.random() < 0.5 else -1
                for _ in range(30):
                    d = (sign * 137.5 + math.degrees(rng.vonmises(0.0, 8.0))) % 360
                    f.write(f"p{p},{d!r},\n")
        fit, models = fit_dir(qorstudy, work, table, free, SETS[0][1:] if free == "placement" else None)
    return models


def wilson(k, n):
    if n == 0:
        return float("nan"), float("nan")
    z = 1.96
    p = k / n
    c = (p + z * z / (2 * n)) / (1 + z * z / n)
    h = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return max(0.0, 100 * (c - h)), min(100.0, 100 * (c + h))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qorstudy", default="build/bin/qorstudy")
    ap.add_argument("--datasets", type=int, default=200)
    ap.add_argument("--processes", type=int, default=4)
    ap.add_argument("--free", choices=["all", "placement"], default="all")
    a = ap.parse_args()
    qorstudy = os.path.abspath(a.qorstudy)
    start = time.time()
    jobs = [(qorstudy, s, seed, a.free) for s in range(len(SETS)) for seed in range(1, a.datasets + 1)]
    with ProcessPoolExecutor(a.processes) as pool:
        results = list(pool.map(field_job, jobs))
        clock = list(pool.map(clock_job, [(qorstudy, seed, a.free) for seed in range(1, a.datasets + 1)]))
    fitted = NAMES if a.free == "all" else NAMES[3:]
    print(f"free parameters: {', '.join(fitted)};  data sets per set: {a.datasets} "
          f"(12 plants x 30 organs, seeds 1..{a.datasets})")
    for s, (name, *truth) in enumerate(SETS):
        rows = [(fit, models) for si, fit, models in results if si == s]
        print(f"set {name}: alpha={truth[0]} beta={truth[1]} Distance={truth[2]} "
              f"temperature={truth[3]} lapse={truth[4]}")
        for i, p in enumerate(NAMES):
            if p not in fitted:
                continue
            est = [float(f[p]["estimate"]) for f, _ in rows]
            cover = sum(1 for f, _ in rows
                        if float(f[p]["profile_low"]) <= truth[i] <= float(f[p]["profile_high"]))
            lo, hi = wilson(cover, len(rows))
            med = float(np.median(est))
            rel = (med - truth[i]) / truth[i] * 100
            print(f"  {p:12s} coverage {cover}/{len(rows)} ({100 * cover / len(rows):.1f} %, "
                  f"95 % {lo:.1f}-{hi:.1f} %)  median estimate {med:.4g} (truth {truth[i]}, {rel:+.1f} %)")
        wins = sum(1 for _, m in rows if float(m["clock"]["delta_aic"]) == 0)
        lo, hi = wilson(wins, len(rows))
        print(f"  clock preferred: {wins}/{len(rows)} ({100 * wins / len(rows):.1f} %, 95 % {lo:.1f}-{hi:.1f} %)")
    wins = sum(1 for m in clock if float(m["field"]["delta_aic"]) == 0)
    lo, hi = wilson(wins, len(clock))
    print(f"clock-simulated (kappa 8, a sign per plant): field preferred {wins}/{len(clock)} "
          f"({100 * wins / len(clock):.1f} %, 95 % {lo:.1f}-{hi:.1f} %)")
    print(f"time: {time.time() - start:.0f} s on {a.processes} processes")


if __name__ == "__main__":
    sys.exit(main())
