#!/usr/bin/env python3
"""Writes input.txt, the bundled example's input records.

Each record is one measured-looking spiral: divergences near 137.5 degrees with a
little noise, ages rising by about one per primordium, and now and then two
neighbours measured out of order. The seed is fixed, so the file is reproducible:

    python3 make_input.py > input.txt
"""
import random

rng = random.Random(20261221)
lines = []
for record in range(1, 25):
    n = rng.randint(30, 150)
    ages = []
    age = rng.uniform(0.0, 2.0)
    for _ in range(n):
        ages.append(age)
        age += rng.uniform(0.7, 1.3)
    # A few records have a pair of primordia whose ages were swapped in measuring.
    for _ in range(rng.choice([0, 0, 1, 2])):
        i = rng.randrange(1, n - 1)
        ages[i], ages[i + 1] = ages[i + 1], ages[i]
    tokens = [str(record), "%.3f" % ages[0]]
    for a in ages[1:]:
        tokens.append("%.2f" % rng.gauss(137.5, 2.5))
        tokens.append("%.3f" % a)
    lines.append(" ".join(tokens))
print("\n".join(lines))
