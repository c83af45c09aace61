#!/usr/bin/env python3
"""Peak memory of `qorstudy import` per row of a long table.

Writes a table of PLANTS plants of ROWS rows each (angles from a fixed seed), imports
it with the qorstudy given (default build/bin/qorstudy), and prints the peak resident
memory of the import, whole and per row:

    bench/import_memory.py [QORSTUDY] [--plants 1000] [--rows 5000]
"""

import argparse
import random
import resource
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("qorstudy", nargs="?", default="build/bin/qorstudy")
    parser.add_argument("--plants", type=int, default=1000)
    parser.add_argument("--rows", type=int, default=5000)
    args = parser.parse_args()
    rng = random.Random(1)
    with tempfile.TemporaryDirectory() as work:
        table = Path(work) / "table.csv"
        with table.open("w") as f:
            f.write("PlantID,angles\n")
            for p in range(args.plants):
                name = "plant%04d" % p
                f.write("".join("%s,%.1f\n" % (name, rng.uniform(120, 160))
                                for _ in range(args.rows)))
        run = subprocess.run([args.qorstudy, "import", str(table), "-o", str(Path(work) / "d")],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("the import failed: " + run.stderr)
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024  # bytes
        rows = args.plants * args.rows
        print("import of %d rows (%d plants x %d, %.0f MB): peak %.0f MB, %.0f bytes per row"
              % (rows, args.plants, args.rows, table.stat().st_size / 1e6, peak / 1e6,
                 peak / rows))


if __name__ == "__main__":
    main()
