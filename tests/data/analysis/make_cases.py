#!/usr/bin/env python3
"""Writes the analysis cases: one model directory per case, with the CSV file and the
standard output that a run to the end of the input must give.

The expectations come from this independent, plain transcription of the model's
formulas (Python's math functions are the C library's, and '%g' is the C++ streams'
default format), so the C++ analysis is checked against numbers it did not make.

    python3 make_cases.py     # rewrites the case directories beside this script
"""
import math
import os
import random

BASE = dict(InFile="input.txt", OutFile="out.csv", DebugLevel=0, ZoomRadius=1.5,
            MinPrims=1, MaxPrims=5, Distance=1, BackColor="0 0 0", RingColor=1,
            PrimColor=2, P1Color=3, PrimSize=0.05, PrimSect=8, RingPoints=4,
            InhibScale=1, idPrimColor=4, alpha=1, beta=1)


def parse(line):
    """Ages and angles of a line of numbers (the cases hold no other tokens)."""
    t = line.split()
    rid, ages, angles = int(t[0]), [float(t[1])], [0.0]
    angle = 0.0
    rest = t[2:]
    for i in range(0, len(rest) - 1, 2):
        angle = float(rest[i]) / 360 * 3.1415 * 2 + angle
        ages.append(float(rest[i + 1]))
        angles.append(angle)
    return rid, ages, angles


def fmt(v):
    return "%g" % v


def analyse(rid, ages, angles, c, l, p, out, csv):
    x, y = {}, {}
    for i in range(c, l + 1):
        r = (ages[i] - ages[c]) * p["Distance"] + 1
        x[i], y[i] = math.cos(angles[i]) * r, math.sin(angles[i]) * r

    def inhibition(px, py):
        s = 0.0
        for j in range(c + 1, l + 1):
            d = math.sqrt((px - x[j]) * (px - x[j]) + (py - y[j]) * (py - y[j]))
            s += math.pow(2.71828, -p["alpha"] * d) * math.pow(2.71828, -p["beta"] * (ages[j] - ages[c]))
        return s

    least, greatest = 1e101, 0.0
    for k in range(p["RingPoints"]):
        phi = 6.283 * k / p["RingPoints"]
        s = inhibition(math.cos(phi), math.sin(phi))
        if s < least:
            least = s
        if s > greatest:
            greatest = s
    actual = inhibition(x[c], y[c]) if l > c else 0.0
    fields = [str(rid), str(c), str(l - c), fmt(least), fmt(greatest), fmt(actual)]
    csv.append(",".join(fields) + ",")
    out.append(",".join(fields) + "," + fmt(actual / least))


def run(lines, p):
    csv = ["Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib"]
    out = []
    for line in lines:
        if len(line) < 3:
            continue
        rid, ages, angles = parse(line)
        for i in range(1, len(ages)):
            if ages[i - 1] > ages[i]:
                out.append("Error: Prim-%d, age-%s, previous age-%s" % (i, fmt(ages[i]), fmt(ages[i - 1])))
        n = len(ages)
        c = 0
        while c + p["MinPrims"] < n:
            l = min(c + p["MaxPrims"], n - 1)
            analyse(rid, ages, angles, c, l, p, out, csv)
            c += 1
    return csv, out


def spiral(rng, rid, n, swaps=0):
    ages = [rng.uniform(0, 1)]
    for _ in range(n - 1):
        ages.append(ages[-1] + rng.uniform(0.5, 1.5))
    for _ in range(swaps):
        i = rng.randrange(1, n - 1)
        ages[i], ages[i + 1] = ages[i + 1] + 2.5, ages[i]
    tokens = [str(rid), "%.4f" % ages[0]]
    for a in ages[1:]:
        tokens += ["%.3f" % rng.gauss(137.5, 4), "%.4f" % a]
    return " ".join(tokens)


def write_case(name, lines, **overrides):
    p = dict(BASE, **overrides)
    os.makedirs(name, exist_ok=True)
    with open(os.path.join(name, "view.v"), "w") as f:
        f.write("[Main]\n" + "".join("%s: %s\n" % kv for kv in p.items()))
    with open(os.path.join(name, "input.txt"), "w") as f:
        f.write("".join(l + "\n" for l in lines))
    csv, out = run(lines, p)
    with open(os.path.join(name, "expected.csv"), "w") as f:
        f.write("".join(l + "\n" for l in csv))
    with open(os.path.join(name, "expected.out"), "w") as f:
        f.write("".join(l + "\n" for l in out))


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    rng = random.Random(4242)
    example = ["7 0 137.5 1 137.5 2"]
    write_case("worked_example", example)
    write_case("ring_of_one_point", example, RingPoints=1)
    write_case("ring_of_seven_points", [spiral(rng, 3, 12, swaps=2)], RingPoints=7, MaxPrims=3)
    write_case("field_of_a_spiral", [spiral(rng, 11, 40), spiral(rng, 12, 25, swaps=3)],
               RingPoints=360, MinPrims=5, MaxPrims=10, Distance=0.12, alpha=2.5, beta=0.4)
    # Ages far out of order put primordia inside the ring and across the origin.
    write_case("negative_radii", ["5 0 137.5 8 137.5 1 137.5 0.5 137.5 9"], Distance=0.5,
               RingPoints=13)
    # Growth instead of decay: sums far from 1, written in exponent form.
    write_case("exponent_form", [spiral(rng, 8, 10)], alpha=-40, beta=-3, RingPoints=24)
    write_case("tiny_sums", [spiral(rng, 9, 10)], alpha=30, beta=5, RingPoints=24)


main()
