#!/usr/bin/env python3
"""Recovery and calibration of qorstudy fit, run as a user runs it.

For each parameter set, DATASETS data sets of 12 plants x 30 organs (--plants, --organs) are simulated with
`qorstudy simulate` (seeds 1..DATASETS), imported with `qorstudy import` and fitted with
`qorstudy fit`. Printed per parameter set and parameter: how often the 95 % profile
interval covers the truth (with a 95 % Wilson interval), the median estimate against the
truth, and how often the clock is preferred by AIC. Then DATASETS clock-simulated data
sets (137.5 degrees with von Mises noise, kappa 8, a sign per plant, drawn here with
NumPy) are fitted and the share where the field is preferred is printed.

  bench/inference_recovery.py --qorstudy build/bin/qorstudy [--datasets 200]
      [--first-seed 1] [--processes 4] [--free all|placement] [--results FILE]
      [--plants 12] [--organs 30] [--sets measured example irregular clock]
  bench/inference_recovery.py --summarise FILE [FILE ...]

--free placement holds alpha, beta and Distance at the truth and fits the temperature
and lapse only (much quicker); all fits the five. The data sets run seed by seed across
the sets, and each finished fit is appended to --results (JSON lines), so that a run
cut short, or runs of other seeds, can be summarised together with --summarise.
--plants and --organs change the size of every data set (the clock's too), and --sets
runs only the named sets ("clock" for the clock-simulated ones): how a median's
deviation shrinks with the number of plants tells a finite-sample bias of the estimator
(roughly 1 / plants) from a fault (which stays). Results of different sizes or free
parameters are not summarised together.

Besides coverage and medians, each parameter's line gives the standard error of the
median (1.2533 x the estimates' standard deviation / sqrt(n)), and each set counts the
fits whose profiles found a higher log L than the search (a local maximum) and whose
estimates lie on a bound.

The parameter sets: "measured" is near the fit of the bundled measured stems (alpha
3.39, beta 0.58, T 0.0045), with Distance 0.05 instead of its estimate on the bound 0
(so that both ends of the interval can miss the truth) and a lapse of 0.05; "example" is
the bundled view.v's field with the irregularity of real stems; "irregular" the same
field with stems three times as noisy and twice the lapse (10 % of organs out of place,
as permutations make them).
"""
import argparse
import csv
import json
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
    ("measured", 3.4, 0.58, 0.05, 0.005, 0.05),
    ("example", 2.5, 0.4, 0.12, 0.01, 0.05),
    ("irregular", 2.5, 0.4, 0.12, 0.03, 0.1),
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
    r = run(args)
    warnings = [line for line in r.stderr.splitlines() if line.startswith("warning:")]
    return warnings, (read_rows(os.path.join(work, "fit", "fit.csv")),
                      read_rows(os.path.join(work, "fit", "models.csv")))


def field_job(job):
    qorstudy, set_index, seed, free, plants, organs = job
    name, *truth = SETS[set_index]
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "stems.csv")
        run([qorstudy, "simulate", "-o", table, "--plants", str(plants), "--organs", str(organs),
             "--set", f"alpha={truth[0]}", "--set", f"beta={truth[1]}", "--set", f"Distance={truth[2]}",
             "--temperature", str(truth[3]), "--lapse", str(truth[4]), "--seed", str(seed), "--jobs", "1"])
        start = time.time()
        warnings, (fit, models) = fit_dir(qorstudy, work, table, free, truth)
    return {"kind": "field", "set": set_index, "seed": seed, "free": free, "plants": plants,
            "organs": organs, "fit": fit, "models": models, "warnings": warnings,
            "seconds": time.time() - start}


def clock_job(job):
    qorstudy, seed, free, plants, organs = job
    rng = np.random.default_rng(seed)
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "stems.csv")
        with open(table, "w") as f:
            f.write("PlantID,angles,Internodes\n")
            for p in range(plants):
                sign = 1 if rng.random() < 0.5 else -1
                for _ in range(organs):
                    d = (sign * 137.5 + math.degrees(rng.vonmises(0.0, 8.0))) % 360
                    f.write(f"p{p},{d!r},\n")
        start = time.time()
        warnings, (fit, models) = fit_dir(qorstudy, work, table, free,
                                          SETS[0][1:] if free == "placement" else None)
    return {"kind": "clock", "seed": seed, "free": free, "plants": plants, "organs": organs,
            "models": models, "warnings": warnings, "seconds": time.time() - start}


def job(j):
    return field_job(j[1:]) if j[0] == "field" else clock_job(j[1:])


def wilson(k, n):
    if n == 0:
        return float("nan"), float("nan")
    z = 1.96
    p = k / n
    c = (p + z * z / (2 * n)) / (1 + z * z / n)
    h = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return max(0.0, 100 * (c - h)), min(100.0, 100 * (c + h))


def summarise(results, processes, elapsed):
    # Results written before the sizes were recorded are of 12 plants x 30 organs.
    kinds = {(r["free"], r.get("plants", 12), r.get("organs", 30)) for r in results}
    if len(kinds) > 1:
        raise SystemExit("the results mix free parameters or sizes: " +
                         "; ".join(f"free {f}, {p} plants x {o} organs" for f, p, o in sorted(kinds)) +
                         "; summarise each apart")
    free, plants, organs = kinds.pop()
    fitted = NAMES if free == "all" else NAMES[3:]
    field = [r for r in results if r["kind"] == "field"]
    clock = [r for r in results if r["kind"] == "clock"]
    seeds = sorted({r["seed"] for r in results})
    counts = [sum(1 for r in field if r["set"] == s) for s in range(len(SETS))] + [len(clock)]
    print(f"free parameters: {', '.join(fitted)};  data sets per set: "
          f"{min(c for c in counts if c > 0)}"
          f" ({plants} plants x {organs} organs, seeds {seeds[0]}..{seeds[-1]})")
    for s, (name, *truth) in enumerate(SETS):
        rows = [r for r in field if r["set"] == s]
        if not rows:
            continue
        print(f"set {name}: alpha={truth[0]} beta={truth[1]} Distance={truth[2]} "
              f"temperature={truth[3]} lapse={truth[4]}")
        for i, p in enumerate(NAMES):
            if p not in fitted:
                continue
            est = np.array([float(r["fit"][p]["estimate"]) for r in rows])
            cover = sum(1 for r in rows
                        if float(r["fit"][p]["profile_low"]) <= truth[i] <= float(r["fit"][p]["profile_high"]))
            lo, hi = wilson(cover, len(rows))
            med = float(np.median(est))
            rel = (med - truth[i]) / truth[i] * 100
            se = 1.2533 * float(np.std(est, ddof=1)) / math.sqrt(len(est)) / truth[i] * 100 if len(est) > 1 else float("nan")
            print(f"  {p:12s} coverage {cover}/{len(rows)} ({100 * cover / len(rows):.1f} %, "
                  f"95 % {lo:.1f}-{hi:.1f} %)  median estimate {med:.4g} (truth {truth[i]}, {rel:+.1f} %, "
                  f"se {se:.1f} %)")
        wins = sum(1 for r in rows if float(r["models"]["clock"]["delta_aic"]) == 0)
        lo, hi = wilson(wins, len(rows))
        print(f"  clock preferred: {wins}/{len(rows)} ({100 * wins / len(rows):.1f} %, 95 % {lo:.1f}-{hi:.1f} %)")
        higher = sum(1 for r in rows if any("the search stopped short" in w for w in r["warnings"]))
        bound = sum(1 for r in rows if any("lies on the search's bound" in w for w in r["warnings"]))
        print(f"  profiles above the estimate: {higher}/{len(rows)};  an estimate on a bound: {bound}/{len(rows)}")
    if clock:
        wins = sum(1 for r in clock if float(r["models"]["field"]["delta_aic"]) == 0)
        lo, hi = wilson(wins, len(clock))
        print(f"clock-simulated (kappa 8, a sign per plant): field preferred {wins}/{len(clock)} "
              f"({100 * wins / len(clock):.1f} %, 95 % {lo:.1f}-{hi:.1f} %)")
    cpu = sum(r["seconds"] for r in results)
    print(f"fits: {len(results)}, {cpu / len(results):.0f} s each on one thread"
          + (f"; time: {elapsed:.0f} s on {processes} processes" if elapsed else ""))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qorstudy", default="build/bin/qorstudy")
    ap.add_argument("--datasets", type=int, default=200)
    ap.add_argument("--first-seed", type=int, default=1)
    ap.add_argument("--processes", type=int, default=4)
    ap.add_argument("--free", choices=["all", "placement"], default="all")
    ap.add_argument("--plants", type=int, default=12, help="plants per data set")
    ap.add_argument("--organs", type=int, default=30, help="organs per plant")
    ap.add_argument("--sets", nargs="+", choices=[s[0] for s in SETS] + ["clock"],
                    default=[s[0] for s in SETS] + ["clock"],
                    help="the parameter sets to run, \"clock\" for the clock-simulated data")
    ap.add_argument("--results", help="append each finished fit to this file (JSON lines)")
    ap.add_argument("--summarise", nargs="+", metavar="FILE",
                    help="print the figures of earlier --results files and stop")
    a = ap.parse_args()
    if a.summarise:
        results = []
        for path in a.summarise:
            with open(path) as f:
                results += [json.loads(line) for line in f if line.strip()]
        summarise(results, None, None)
        return 0
    qorstudy = os.path.abspath(a.qorstudy)
    start = time.time()
    seeds = range(a.first_seed, a.first_seed + a.datasets)
    jobs = []
    for seed in seeds:
        jobs += [("field", qorstudy, s, seed, a.free, a.plants, a.organs)
                 for s in range(len(SETS)) if SETS[s][0] in a.sets]
        if "clock" in a.sets:
            jobs.append(("clock", qorstudy, seed, a.free, a.plants, a.organs))
    results = []
    out = open(a.results, "a") if a.results else None
    with ProcessPoolExecutor(a.processes) as pool:
        for r in pool.map(job, jobs):
            results.append(r)
            if out:
                out.write(json.dumps(r) + "\n")
                out.flush()
    summarise(results, a.processes, time.time() - start)
    return 0


if __name__ == "__main__":
    sys.exit(main())
