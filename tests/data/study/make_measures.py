#!/usr/bin/env python3
"""Writes the measure cases: one model directory per case under measures/, with the
measures that `qorstudy measure` must give for it in expected.csv.

The expectations come from this plain transcription of the analysis and of the
measures' definitions, written apart from the C++ code (Python's math functions are
the C library's, and its floats are the same doubles), so the program is checked
against numbers it did not make. Floats are written with repr(), which reads back as
the same double; the test compares the fields as doubles.

    python3 make_measures.py     # rewrites measures/ beside this script
"""
import math
import os
import random

BASE = dict(InFile="input.txt", OutFile="results.csv", DebugLevel=0, ZoomRadius=1.5,
            MinPrims=1, MaxPrims=5, Distance=1, BackColor="0 0 0", RingColor=1,
            PrimColor=2, P1Color=3, PrimSize=0.05, PrimSect=8, RingPoints=4,
            InhibScale=1, idPrimColor=4, alpha=1, beta=1)

HEADER = ("record,plant,prim,age,acting,min_inhib,max_inhib,actual_inhib,ratio,"
          "best_angle_deg,organ_angle_deg,deviation_deg,share_below,normalized,"
          "local_minima,minimum_rank,informative,divergence,divergence_units")


def read_line(line):
    """Id, ages, cumulative angles (radians) and divergences (as written: degrees) of a
    line of numbers."""
    t = line.split()
    ages, angles, divergences = [float(t[1])], [0.0], []
    for i in range(2, len(t) - 1, 2):
        angles.append(float(t[i]) / 360 * 3.1415 * 2 + angles[-1])
        ages.append(float(t[i + 1]))
        divergences.append(float(t[i]))
    return int(t[0]), ages, angles, divergences


def divide(a, b):
    """a / b as IEEE doubles divide (Python raises on 0)."""
    if b != 0:
        return a / b
    if a == 0 or math.isnan(a):
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1, b)


def deg(radians):
    return radians * 180.0 / math.pi


def wrap360(d):
    w = math.fmod(d, 360.0)
    if w < 0:
        w += 360.0
    return 0.0 if w >= 360.0 else w


def wrap180(d):
    w = math.fmod(d, 360.0)
    if w > 180.0:
        w -= 360.0
    if w <= -180.0:
        w += 360.0
    return w


def one_analysis(ages, angles, c, l, p):
    acting = range(c + 1, l + 1)
    radius = {i: (ages[i] - ages[c]) * p["Distance"] + 1 for i in range(c, l + 1)}
    pos = {i: (math.cos(angles[i]) * radius[i], math.sin(angles[i]) * radius[i])
           for i in range(c, l + 1)}

    def field(px, py):
        total = 0.0
        for j in acting:
            dx, dy = px - pos[j][0], py - pos[j][1]
            total += (math.pow(2.71828, -p["alpha"] * math.sqrt(dx * dx + dy * dy)) *
                      math.pow(2.71828, -p["beta"] * (ages[j] - ages[c])))
        return total

    n = p["RingPoints"]
    ring = [6.283 * k / n for k in range(max(n, 0))]
    sums = [field(math.cos(a), math.sin(a)) for a in ring]
    least, greatest, best = 1e101, 0.0, None
    for k, s in enumerate(sums):
        if s < least:
            least, best = s, k
        if s > greatest:
            greatest = s
    actual = field(*pos[c]) if l > c else 0.0

    organ = wrap360(deg(angles[c]))
    # Informative: something acts, a ring point became the least, the ring not flat.
    informative = l > c and best is not None and greatest - least > 1e-12 * greatest
    row = dict(min=least, max=greatest, actual=actual, ratio=divide(actual, least),
               organ=organ, best=None, deviation=None, share=None, normalized=None,
               minima=0, rank=None, informative=int(informative))
    if best is not None:
        row["best"] = deg(ring[best])
        row["deviation"] = wrap180(organ - row["best"])
    if n >= 1:
        # Ties count half: equal is exact equality of the doubles.
        below = sum(1 for s in sums if s < actual)
        equal = sum(1 for s in sums if s == actual)
        row["share"] = (below + 0.5 * equal) / n
        if greatest != least:
            row["normalized"] = (actual - least) / (greatest - least)
        minima = [k for k in range(n) if sums[k] < sums[k - 1] and sums[k] <= sums[(k + 1) % n]]
        row["minima"] = len(minima)
        if minima:
            # The nearest to the organ; the first one on a tie.
            nearest = min(minima, key=lambda k: (abs(wrap180(deg(ring[k]) - organ)), k))
            row["rank"] = 1 + sum(1 for k in minima if sums[k] < sums[nearest])
    if not informative:
        row["deviation"] = row["share"] = row["normalized"] = row["rank"] = None
    return row


def text(v):
    if isinstance(v, str) and ("," in v or '"' in v):
        return '"' + v.replace('"', '""') + '"'
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return ""
    return repr(v) if isinstance(v, float) else str(v)


def measure(lines, p, names):
    out = [HEADER]
    rid = 0
    for line in lines:
        if len(line) < 3:
            continue
        rid, ages, angles, divergences = read_line(line)
        n = len(ages)
        c = 0
        while c + p["MinPrims"] < n:
            l = min(c + p["MaxPrims"], n - 1)
            r = one_analysis(ages, angles, c, l, p)
            out.append(",".join(text(v) for v in [
                rid, names.get(rid, ""), c, ages[c], l - c, r["min"], r["max"], r["actual"],
                r["ratio"], r["best"], r["organ"], r["deviation"], r["share"],
                r["normalized"], r["minima"], r["rank"], r["informative"],
                divergences[c] if c < n - 1 else None, "degrees"]))
            c += 1
    return out


def spiral(rng, rid, n, divergence=137.5, spread=4.0):
    ages = [0.0]
    for _ in range(n - 1):
        ages.append(ages[-1] + rng.uniform(0.6, 1.4))
    tokens = [str(rid), "%.3f" % ages[0]]
    for a in ages[1:]:
        tokens += ["%.2f" % rng.gauss(divergence, spread), "%.3f" % a]
    return " ".join(tokens)


def write_case(name, lines, names=None, **overrides):
    p = dict(BASE, **overrides)
    d = os.path.join("measures", name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "view.v"), "w") as f:
        f.write("[Main]\n" + "".join("%s: %s\n" % kv for kv in p.items()))
    with open(os.path.join(d, "input.txt"), "w") as f:
        f.write("".join(l + "\n" for l in lines))
    if names:
        with open(os.path.join(d, "records.csv"), "w") as f:
            f.write("record,plant,first_row,last_row,organs\n")
            f.write("".join("%d,%s,2,9,5\n" % (k, text(v)) for k, v in names.items()))
    with open(os.path.join(d, "expected.csv"), "w") as f:
        f.write("".join(l + "\n" for l in measure(lines, p, names or {})))


def write_refused(name, lines, message, **overrides):
    """A case the measures refuse: expected_error.txt holds the message's end."""
    p = dict(BASE, **overrides)
    d = os.path.join("measures", name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "view.v"), "w") as f:
        f.write("[Main]\n" + "".join("%s: %s\n" % kv for kv in p.items()))
    with open(os.path.join(d, "input.txt"), "w") as f:
        f.write("".join(l + "\n" for l in lines))
    with open(os.path.join(d, "expected_error.txt"), "w") as f:
        f.write(message + "\n")


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    rng = random.Random(1221)
    example = ["7 0 137.5 1 137.5 2 137.5 3 137.5 4"]
    write_case("ring_of_one_point", example, RingPoints=1)
    write_case("ring_of_two_points", example, RingPoints=2)
    write_case("ring_of_three_points", [spiral(rng, 3, 9)], RingPoints=3, MaxPrims=4)
    # Nothing acts: every sum is 0, a flat ring without a local minimum.
    write_case("flat_ring", example, MaxPrims=0, RingPoints=12)
    # alpha 0: every term is 1 times its age factor wherever the point is, a flat field
    # though something acts; share_below 0.5, uninformative.
    write_case("flat_field", example, alpha=0, RingPoints=12)
    # No ring point: nothing is sampled, every analysis uninformative.
    write_case("no_ring_point", example, RingPoints=0)
    write_refused("negative_alpha", example,
                  "alpha -1: negative: inhibition would grow with distance; use 0 or more",
                  alpha=-1)
    write_refused("negative_distance", example,
                  "Distance -0.5: negative: older organs would be placed inside the ring; "
                  "use 0 or more", Distance=-0.5)
    write_refused("alpha_not_a_number", example,
                  "alpha nan: not a finite number; the measures need a finite alpha",
                  alpha="nan")
    # Steep decay: far from the acting primordia the terms underflow to exactly 0, so
    # runs of equal sums (plateaus) lie on the ring.
    write_case("ties_on_the_ring", ["4 0 90 1 180 2 45 3"], alpha=800, Distance=0.01,
               RingPoints=16, MaxPrims=3)
    # Divergences of 90 degrees put every organ on a ring point of a ring of 4 and 8.
    write_case("organs_on_ring_points", ["5 0 90 1 90 2 90 3 90 4 90 5"], RingPoints=8,
               MaxPrims=3)
    write_case("negative_divergences", [spiral(rng, 6, 14, divergence=-137.5)],
               RingPoints=36, MaxPrims=6)
    # Too short for any analysis at MinPrims 3: one primordium, two, three; a line of
    # two characters is no record at all.
    write_case("records_too_short", ["1 0", "2 0 137.5 1", "12", "3 0 137.5 1 137.5 2",
                                     "4 0 137.5 1 137.5 2 137.5 3"], MinPrims=3)
    write_case("named_spirals", [spiral(rng, 1, 30), spiral(rng, 2, 22, spread=20)],
               names={1: "Col0_01", 2: "ring, with comma"}, RingPoints=360, MinPrims=5,
               MaxPrims=10, Distance=0.12, alpha=2.5, beta=0.4)


main()
