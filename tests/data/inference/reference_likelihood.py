#!/usr/bin/env python3
"""The field model's log-likelihood written out again with NumPy, from its definition
alone, for the tests to compare with the program's.

Reads one case as JSON from the file named as its argument (standard input without one):
  {"records": [[[age, angle_radians], ...], ...], "min_prims": .., "max_prims": ..,
   "ring_points": .., "alpha": .., "beta": .., "distance": .., "temperature": ..,
   "lapse": ..}
(records youngest first, as the model's input file has them) and prints
  log_likelihood used uninformative
with the log-likelihood in repr form.
"""
import json
import sys

import numpy as np


def organ_term(window, alpha, beta, distance, points, temperature, lapse):
    """log p of window[0] given window[1:], or None when the analysis is uninformative."""
    window = np.asarray(window, dtype=float)
    age0 = window[0, 0]
    r = (window[:, 0] - age0) * distance + 1.0
    x = np.cos(window[:, 1]) * r
    y = np.sin(window[:, 1]) * r
    decay_age = 2.71828 ** (-beta * (window[1:, 0] - age0))
    k = np.arange(points)
    ring = 6.283 * k / points
    px, py = np.cos(ring), np.sin(ring)
    # Inhibition at every ring point: the acting organs' terms, added in window order.
    sums = np.zeros(points)
    for j in range(1, len(window)):
        d = np.hypot(px - x[j], py - y[j])
        sums = sums + (2.71828 ** (-alpha * d)) * decay_age[j - 1]
    d0 = np.hypot(x[0] - x[1:], y[0] - y[1:])
    actual = float(np.sum((2.71828 ** (-alpha * d0)) * decay_age))
    least, greatest = sums.min(), sums.max()
    if len(window) < 2 or not greatest - least > 1e-12 * greatest:
        return None
    arc = 2.0 * np.pi / points
    log_z = -least / temperature + np.log(np.sum(np.exp(-(sums - least) / temperature)) * arc)
    log_field = np.log1p(-lapse) - actual / temperature - log_z
    if lapse == 0:
        return log_field
    return float(np.logaddexp(log_field, np.log(lapse / (2.0 * np.pi))))


def main():
    if len(sys.argv) > 1:
        with open(sys.argv[1], encoding="utf-8") as f:
            case = json.load(f)
    else:
        case = json.load(sys.stdin)
    total, used, uninformative = 0.0, 0, 0
    for record in case["records"]:
        n = len(record)
        for c in range(n):
            if c + case["min_prims"] >= n:
                break
            last = min(c + case["max_prims"], n - 1)
            term = organ_term(record[c:last + 1], case["alpha"], case["beta"],
                              case["distance"], case["ring_points"], case["temperature"],
                              case["lapse"])
            if term is None:
                uninformative += 1
            else:
                total += term
                used += 1
    print(repr(float(total)), used, uninformative)


if __name__ == "__main__":
    main()
