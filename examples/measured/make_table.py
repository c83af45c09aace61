#!/usr/bin/env python3
"""Writes stems.csv: measured-looking divergence angles of 12 Arabidopsis stems.

The long table has one row per divergence angle, listed from the base of the stem up,
in degrees, with the internode length (mm) between the two organs:

    PlantID,angles,Internodes

Each stem's organs stand near the golden-angle spiral (137.5 degrees apart, with a
few degrees of noise); now and then two neighbouring organs have come out of the
meristem in the wrong order, which shows as a pair of divergences near 275 and 222.5
degrees; one angle could not be measured (NA). The seed is fixed, so the table is
reproducible:

    python3 make_table.py > stems.csv
"""
import random

rng = random.Random(20261221)
rows = ["PlantID,angles,Internodes"]
for plant in range(1, 13):
    name = "Col0_%02d" % plant
    organs = rng.randint(18, 30)
    # Positions along the spiral, then a few neighbours permuted.
    positions = [k * 137.5 + rng.gauss(0, 6) for k in range(organs)]
    for _ in range(rng.choice([0, 1, 1, 2])):
        i = rng.randrange(2, organs - 2)
        positions[i], positions[i + 1] = positions[i + 1], positions[i]
    divergences = [(positions[k] - positions[k - 1]) % 360 for k in range(1, organs)]
    internodes = [rng.uniform(2.0, 18.0) * (0.93 ** k) for k in range(1, organs)]
    for k, (d, length) in enumerate(zip(divergences, internodes)):
        angle = "%.1f" % d
        if plant == 5 and k == 9:
            angle = "NA"
        rows.append("%s,%s,%.2f" % (name, angle, length))
print("\n".join(rows))
