#!/usr/bin/env python3
"""Writes genotypes.csv: two simulated genotypes of 12 stems each, to compare.

Both grow from the field model with the bundled example's parameters (examples/view.v),
temperature 0.0001, plastochrons of standard deviation 0.05, 30 organs per stem; they
differ only in how often two consecutive organs are recorded swapped: 3 % of pairs in
the wild type (plants wt_01 ... wt_12), 15 % in the mutant (mut_01 ... mut_12). Each
half is `qorstudy simulate` with a fixed seed, so the table is reproducible:

    python3 examples/genotypes/make_genotypes.py build/bin/qorstudy

The long table has one row per divergence, base first, in degrees, with the plant's
genotype:

    PlantID,angles,genotype
"""
import csv
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIELD = ["--temperature", "0.0001", "--plastochron-sd", "0.05", "--plants", "12", "--organs", "30", "--jobs", "1"]
GENOTYPES = [("wild type", "wt", "0.03", "1"), ("mutant", "mut", "0.15", "2")]


def main():
    qorstudy = sys.argv[1] if len(sys.argv) > 1 else "build/bin/qorstudy"
    rows = [["PlantID", "angles", "genotype"]]
    with tempfile.TemporaryDirectory() as work:
        for genotype, prefix, permutations, seed in GENOTYPES:
            table = os.path.join(work, prefix + ".csv")
            subprocess.run([qorstudy, "simulate", "-o", table, "--permutations", permutations,
                            "--seed", seed] + FIELD, check=True, stderr=subprocess.DEVNULL)
            with open(table, newline="") as f:
                for row in csv.DictReader(f):
                    number = int(row["PlantID"].split("_")[1])
                    rows.append(["%s_%02d" % (prefix, number), row["angles"], genotype])
    with open(os.path.join(HERE, "genotypes.csv"), "w", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)


if __name__ == "__main__":
    main()
