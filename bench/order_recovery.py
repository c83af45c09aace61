#!/usr/bin/python3
"""Recovery of organs recorded out of initiation order by `qorstudy order`.

Simulates data sets of stems whose true divergences are 137.5 degrees plus von Mises
noise (kappa 10), records each with known local perturbations (a pair swapped, a
triple rotated or reversed, a pair initiated at one node: organs out of their regular
place at a rate of 10 % per organ), and runs the program on them as a user would:

    qorstudy order MEASURED -o RECONSTRUCTED
    qorstudy measure TRUE / MEASURED / RECONSTRUCTED

It prints the precision and recall of the organs flagged (p_permuted > 0.5) against
the organs that were perturbed, pooled over every data set, with 95 % Wilson
intervals; and, per data set, the median share_below of every analysis in the true,
measured and reconstructed order.

With --grown-by-field T, the stems are grown by the field instead (qorstudy simulate
--temperature T --lapse L --permutations P, the bundled view.v's parameters, pairs
swapped), and both noises look for the swaps:

    qorstudy order MEASURED                                (von Mises noise)
    qorstudy order MEASURED --noise field --temperature T --lapse L

    /usr/bin/python3 bench/order_recovery.py [--qorstudy build/bin/qorstudy] [--sets 40]
    /usr/bin/python3 bench/order_recovery.py --grown-by-field 0.02 [--lapse 0.01] [--swaps 0.1]
"""
import argparse
import csv
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

ANGLE = 137.5
KINDS = [("swap2", 0.5), ("swap3", 0.3), ("coinitiated", 0.2)]
ROTATIONS = [(1, 2, 0), (2, 0, 1), (2, 1, 0)]


def block_start_probability(rate):
    """The probability that a block is perturbed for `rate` perturbed organs per organ."""
    mean_length = sum(w * (3 if k == "swap3" else 2) for k, w in KINDS)
    return rate / (mean_length * (1 - rate) + rate)


def stem(rng, organs, kappa, rate):
    """One stem: azimuths in measured order (apex first) and the perturbed flags."""
    q = block_start_probability(rate)
    measured, flags, at_node = [], [], set()
    while len(measured) < organs:
        base, left = len(measured), organs - len(measured)
        perturbed = rng.random() < q
        kind = rng.choice([k for k, _ in KINDS], p=[w for _, w in KINDS])
        if perturbed and left >= (3 if kind == "swap3" else 2):
            if kind == "swap2":
                block = [base + 1, base]
            elif kind == "swap3":
                block = [base + o for o in ROTATIONS[rng.integers(3)]]
            else:
                block = [base, base + 1]
                at_node.add(base + 1)
            measured += block
            flags += [True] * len(block)
        else:
            measured.append(base)
            flags.append(False)
    truth = [0.0]
    for k in range(1, organs):
        step = 0.0 if k in at_node else ANGLE
        truth.append(truth[-1] + step + math.degrees(rng.vonmises(0.0, kappa)))
    return [truth[k] for k in measured], truth, flags


def record_line(rid, azimuths):
    tokens = [str(rid), "0"]
    for i in range(1, len(azimuths)):
        tokens += ["%.6f" % ((azimuths[i] - azimuths[i - 1]) % 360.0), str(i)]
    return " ".join(tokens)


def model_dir(path, examples, lines):
    os.makedirs(path, exist_ok=True)
    for name in ("view.v", "pal.map"):
        with open(os.path.join(examples, name)) as f, open(os.path.join(path, name), "w") as g:
            g.write(f.read())
    with open(os.path.join(path, "input.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def median_share_below(qorstudy, path):
    out = os.path.join(path, "measures.csv")
    subprocess.run([qorstudy, "measure", path, "-o", out, "--jobs", "1"], check=True,
                   stderr=subprocess.DEVNULL)
    with open(out) as f:
        return float(np.median([float(r["share_below"]) for r in csv.DictReader(f)]))


def wilson(k, n):
    if n == 0:
        return float("nan"), float("nan")
    z, p = 1.96, k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return centre - half, centre + half


def flagged_against(order_csv, moved):
    """(true positives, flagged, perturbed, organs) of one order.csv against `moved`."""
    tp = flagged = actual = organs = 0
    with open(order_csv) as f:
        for row in csv.DictReader(f):
            truth = moved[int(row["record"])][int(row["measured_position"])]
            flag = float(row["p_permuted"]) > 0.5
            organs += 1
            actual += truth
            flagged += flag
            tp += truth and flag
    return tp, flagged, actual, organs


def print_recall(name, tp, flagged, actual):
    for what, k, n in (("precision", tp, flagged), ("recall", tp, actual)):
        lo, hi = wilson(k, n)
        print("%-10s %-9s %d/%d = %.3f (95 %% Wilson %.3f-%.3f)"
              % (name, what, k, n, k / n if n else float("nan"), lo, hi))


def grown_by_field(args, examples):
    """Stems grown by the field with pairs swapped, searched by both noises."""
    totals = {"von Mises": [0, 0, 0], "field": [0, 0, 0]}
    organs_all = 0
    with tempfile.TemporaryDirectory() as tmp:
        for seed in range(1, args.sets + 1):
            table = os.path.join(tmp, "%d.csv" % seed)
            d = os.path.join(tmp, "%d" % seed)
            subprocess.run([args.qorstudy, "simulate", "-o", table, "--plants", str(args.stems),
                            "--organs", str(args.organs), "--temperature",
                            str(args.grown_by_field), "--lapse", str(args.lapse),
                            "--permutations", str(args.swaps), "--seed", str(seed)],
                           check=True, capture_output=True)
            subprocess.run([args.qorstudy, "import", table, "-o", d], check=True,
                           capture_output=True)
            # record id -> measured position (apex first) -> swapped
            moved = {}
            with open(table + ".truth.csv") as f:
                rows = [r for r in csv.DictReader(f) if r.get("plant")]
            plants = sorted({r["plant"] for r in rows})
            with open(os.path.join(d, "records.csv")) as f:
                ids = {r["plant"]: int(r["record"]) for r in csv.DictReader(f)}
            for plant in plants:
                organs = [r for r in rows if r["plant"] == plant]
                n = len(organs)
                flags = [False] * n
                for r in organs:
                    recorded = int(r["recorded_position"])
                    flags[n - 1 - recorded] = recorded != int(r["true_position"])
                moved[ids[plant]] = flags
            for name, extra in (("von Mises", []),
                                ("field", ["--noise", "field", "--temperature",
                                           str(args.grown_by_field), "--lapse", str(args.lapse)])):
                csv_path = os.path.join(tmp, "%d-%s.csv" % (seed, name.replace(" ", "")))
                run = subprocess.run([args.qorstudy, "order", d, "--csv", csv_path] + extra,
                                     capture_output=True, text=True)
                if run.returncode not in (0, 3):
                    sys.exit("qorstudy order failed (%d): %s" % (run.returncode, run.stderr))
                tp, flagged, actual, organs = flagged_against(csv_path, moved)
                for i, v in enumerate((tp, flagged, actual)):
                    totals[name][i] += v
            organs_all += organs
    print("data sets=%d (%d stems x %d organs grown by the field, bundled view.v, T=%g, "
          "lapse=%g, pairs swapped with probability %g, seed 1..%d)"
          % (args.sets, args.stems, args.organs, args.grown_by_field, args.lapse, args.swaps,
             args.sets))
    print("organs=%d swapped=%d (%.1f %%)" % (organs_all, totals["field"][2],
                                              100 * totals["field"][2] / organs_all))
    for name, (tp, flagged, actual) in totals.items():
        print_recall(name, tp, flagged, actual)
    tp, flagged, actual = totals["field"]
    return 0 if flagged and tp / flagged >= 0.9 and tp / actual >= 0.9 else 3


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--qorstudy", default=os.path.join(here, "..", "build", "bin", "qorstudy"))
    parser.add_argument("--sets", type=int, default=40)
    parser.add_argument("--stems", type=int, default=12)
    parser.add_argument("--organs", type=int, default=30)
    parser.add_argument("--kappa", type=float, default=10.0)
    parser.add_argument("--rate", type=float, default=0.10)
    parser.add_argument("--grown-by-field", type=float, default=None, metavar="T",
                        help="grow the stems by the field at temperature T")
    parser.add_argument("--lapse", type=float, default=0.01)
    parser.add_argument("--swaps", type=float, default=0.10,
                        help="with --grown-by-field: the probability of swapping each pair")
    args = parser.parse_args()
    examples = os.path.join(here, "..", "examples")
    if args.grown_by_field is not None:
        return grown_by_field(args, examples)

    tp = flagged = actual = organs = 0
    true_med, meas_med, reco_med = [], [], []
    with tempfile.TemporaryDirectory() as tmp:
        for seed in range(1, args.sets + 1):
            rng = np.random.default_rng(seed)
            stems = [stem(rng, args.organs, args.kappa, args.rate) for _ in range(args.stems)]
            base = os.path.join(tmp, str(seed))
            model_dir(base + "-measured", examples,
                      [record_line(i + 1, s[0]) for i, s in enumerate(stems)])
            model_dir(base + "-true", examples,
                      [record_line(i + 1, s[1]) for i, s in enumerate(stems)])
            run = subprocess.run([args.qorstudy, "order", base + "-measured", "-o",
                                  base + "-reconstructed"], capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit("qorstudy order failed (%d): %s" % (run.returncode, run.stderr))
            with open(os.path.join(base + "-reconstructed", "order.csv")) as f:
                for row in csv.DictReader(f):
                    truth = stems[int(row["record"]) - 1][2][int(row["measured_position"])]
                    flag = float(row["p_permuted"]) > 0.5
                    organs += 1
                    actual += truth
                    flagged += flag
                    tp += truth and flag
            true_med.append(median_share_below(args.qorstudy, base + "-true"))
            meas_med.append(median_share_below(args.qorstudy, base + "-measured"))
            reco_med.append(median_share_below(args.qorstudy, base + "-reconstructed"))

    precision, recall = tp / flagged, tp / actual
    print("data sets=%d (%d stems x %d organs, divergences %g + von Mises kappa=%g, "
          "perturbed organs %g %%, seed 1..%d)" % (args.sets, args.stems, args.organs, ANGLE,
                                                   args.kappa, 100 * args.rate, args.sets))
    print("organs=%d perturbed=%d (%.1f %%) flagged=%d" % (organs, actual, 100 * actual / organs,
                                                           flagged))
    for name, k, n in (("precision", tp, flagged), ("recall", tp, actual)):
        lo, hi = wilson(k, n)
        print("%-9s %d/%d = %.3f (95 %% Wilson %.3f-%.3f)   goal >= 0.9: %s"
              % (name, k, n, k / n, lo, hi, "met" if k / n >= 0.9 else "not met"))
    t, m, r = map(np.array, (true_med, meas_med, reco_med))
    print("median share_below per data set (mean over sets, sd): true %.4f (%.4f), measured "
          "%.4f (%.4f), reconstructed %.4f (%.4f)" % (t.mean(), t.std(ddof=1), m.mean(),
                                                      m.std(ddof=1), r.mean(), r.std(ddof=1)))
    dr, dm = np.abs(r - t), np.abs(m - t)
    print("|reconstructed - true|: median %.4f, max %.4f, within 0.02 in %d of %d sets"
          % (np.median(dr), dr.max(), int((dr <= 0.02).sum()), len(dr)))
    print("|measured - true|:      median %.4f, max %.4f, within 0.02 in %d of %d sets"
          % (np.median(dm), dm.max(), int((dm <= 0.02).sum()), len(dm)))
    return 0 if precision >= 0.9 and recall >= 0.9 else 3


if __name__ == "__main__":
    sys.exit(main())
