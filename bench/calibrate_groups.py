#!/usr/bin/env python3
"""Calibration of qorstudy measure --compare-groups: how often two groups of plants
drawn from one simulated population differ at 0.05 (the false-positive rate of each of
its two tests), and how often a wild type and a mutant with more permuted organs do
(the power).

    /usr/bin/python3 bench/calibrate_groups.py build/bin/qorstudy [--sets 1000]
        [--power-sets 200] [--permutations 999] [--bootstrap 0] [--jobs 3]

Data set k (seed k) is `qorstudy simulate` of 24 stems of 30 organs from the field
with the bundled example's parameters (temperature 0.0001, plastochron sd 0.05), with
5 % of consecutive pairs recorded swapped; the plants of odd number are
group a, those of even number group b (`import --group`), and `measure
--compare-groups` tests them (999 label permutations by default here, 9,999 in the
program; no bootstrap, which the p-value does not use). For the power, group a is 12 such stems (5 %) and group b 12 stems of seed
100000 + k with 15 % swapped. A test rejects when its p is at most 0.05; each rate is
given with its 95 % Wilson interval.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from inference_recovery import wilson  # the 95 % Wilson interval, in per cent

FIELD = ["--temperature", "0.0001", "--plastochron-sd", "0.05", "--organs", "30", "--jobs", "1"]
LEVEL = 0.05
MEASURES = ("share_below", "permutation_rate")


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def simulate(qorstudy, table, plants, permutations, seed):
    run([qorstudy, "simulate", "-o", table, "--plants", str(plants), "--permutations",
         str(permutations), "--seed", str(seed)] + FIELD)


def data_set(job):
    qorstudy, seed, power, permutations, bootstrap = job
    with tempfile.TemporaryDirectory() as work:
        table = os.path.join(work, "stems.csv")
        if not power:
            simulate(qorstudy, table, 24, 0.05, seed)
            groups = ["--group", "a=plant_*[13579]", "--group", "b=plant_*[02468]"]
        else:
            a, b = os.path.join(work, "a.csv"), os.path.join(work, "b.csv")
            simulate(qorstudy, a, 12, 0.05, seed)
            simulate(qorstudy, b, 12, 0.15, 100000 + seed)
            with open(table, "w") as out:
                out.write("PlantID,angles,Internodes\n")
                for prefix, path in (("a_", a), ("b_", b)):
                    with open(path) as f:
                        next(f)
                        for line in f:
                            out.write(prefix + line)
            groups = ["--group", "a=a_*", "--group", "b=b_*"]
        model = os.path.join(work, "m")
        run([qorstudy, "import", table, "-o", model] + groups)
        result = os.path.join(work, "groups.csv")
        run([qorstudy, "measure", model, "-o", os.path.join(work, "measures.csv"), "--jobs", "1",
             "--compare-groups", result, "--permutations", str(permutations),
             "--bootstrap", str(bootstrap), "--group-seed", str(seed)])
        with open(result, newline="") as f:
            return {row["measure"]: float(row["p_permutation"]) for row in csv.DictReader(f)
                    if row["p_permutation"]}


def report(what, ps, goal):
    n = len(ps)
    for m in MEASURES:
        k = sum(p[m] <= LEVEL for p in ps)
        low, high = wilson(k, n)
        line = (f"{what}  {m:16s} rejected at 0.05: {k} of {n} ({100 * k / n:.1f} %, 95 % "
                f"Wilson {low:.1f}-{high:.1f} %)")
        if goal is not None:
            line += f"   goal at most {goal} %: " + ("met" if 100 * k / n <= goal else "NOT met")
        print(line, flush=True)
    k = sum(any(p[m] <= LEVEL for m in MEASURES) for p in ps)
    low, high = wilson(k, n)
    print(f"{what}  either test       rejected at 0.05: {k} of {n} ({100 * k / n:.1f} %, 95 % "
          f"Wilson {low:.1f}-{high:.1f} %)", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("qorstudy")
    ap.add_argument("--sets", type=int, default=1000)
    ap.add_argument("--power-sets", type=int, default=200)
    ap.add_argument("--permutations", type=int, default=999)
    ap.add_argument("--bootstrap", type=int, default=0)
    ap.add_argument("--jobs", type=int, default=3)
    a = ap.parse_args()
    with ThreadPoolExecutor(a.jobs) as pool:
        if a.sets:
            ps = list(pool.map(data_set, [(a.qorstudy, k, False, a.permutations, a.bootstrap)
                                          for k in range(1, a.sets + 1)]))
            print(f"one population, 24 plants x 30 organs split odd/even, seeds 1..{a.sets}, "
                  f"{a.permutations} permutations")
            report("null ", ps, 6.5)
        if a.power_sets:
            ps = list(pool.map(data_set, [(a.qorstudy, k, True, a.permutations, a.bootstrap)
                                          for k in range(1, a.power_sets + 1)]))
            print(f"wild type (5 % swapped) against mutant (15 %), 12 + 12 plants x 30 organs, "
                  f"seeds 1..{a.power_sets}")
            report("power", ps, None)


if __name__ == "__main__":
    sys.exit(main())
