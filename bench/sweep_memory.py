#!/usr/bin/env python3
"""Peak memory of `qorstudy sweep` against the number of sets and the sets per shard.

Sweeps the bundled example (24 records, 2,060 analyses per set) with the qorstudy
given (default build/bin/qorstudy) on --jobs threads with 1,000 bootstrap resamples,
and prints the peak resident memory of each run:

  - 200 sets (4 alpha x 10 beta x 5 MaxPrims: 4 shards of 50 sets) against 20,000
    sets (400 alpha: 400 such shards); goal: the second at most 1.2 x the first;
  - shards of 50 sets against shards of 500 (100 beta), 8 shards each: the difference
    over the extra analyses held at once (sets per shard x analyses x shards in work)
    is the memory per analysis held.

    bench/sweep_memory.py [QORSTUDY] [--jobs 3]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"
ANALYSES = 2060  # analyses of the bundled example per set


def peak(qorstudy, grid, work, jobs):
    """Runs one sweep of `grid`; returns its peak resident memory in bytes."""
    out = Path(work) / "out"
    shutil.rmtree(out, ignore_errors=True)
    (Path(work) / "grid.txt").write_text("[Sweep]\n" + grid)
    with open(os.devnull, "w") as quiet:
        child = subprocess.Popen([qorstudy, "sweep", str(EXAMPLES), str(Path(work) / "grid.txt"),
                                  "-o", str(out), "--jobs", str(jobs)],
                                 stdout=quiet, stderr=subprocess.PIPE, text=True)
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("the sweep failed: " + err)
    return usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("qorstudy", nargs="?", default="build/bin/qorstudy")
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        few = peak(args.qorstudy, "alpha: 1:1.3:0.1\nbeta: 0.1:1.0:0.1\nMaxPrims: 6:10:1\n",
                   work, args.jobs)
        many = peak(args.qorstudy, "alpha: 0.01:4:0.01\nbeta: 0.1:1.0:0.1\nMaxPrims: 6:10:1\n",
                    work, args.jobs)
        print("sets     200 (4 shards of 50):   peak %6.1f MB" % (few / 1e6))
        print("sets  20,000 (400 shards of 50): peak %6.1f MB   ratio %.2f   goal <= 1.2: %s"
              % (many / 1e6, many / few, "met" if many <= 1.2 * few else "not met"))
        small = peak(args.qorstudy, "alpha: 1:1.7:0.1\nbeta: 0.1:1.0:0.1\nMaxPrims: 6:10:1\n",
                     work, args.jobs)
        large = peak(args.qorstudy, "alpha: 1:1.7:0.1\nbeta: 0.01:1.0:0.01\nMaxPrims: 6:10:1\n",
                     work, args.jobs)
        in_work = min(args.jobs, 8)
        extra = (500 - 50) * ANALYSES * in_work
        print("8 shards of  50 sets: peak %6.1f MB" % (small / 1e6))
        print("8 shards of 500 sets: peak %6.1f MB   %.1f bytes (%.6f MB) per analysis held "
              "(%d shards in work x sets per shard x %d analyses)"
              % (large / 1e6, (large - small) / extra, (large - small) / extra / 1e6, in_work,
                 ANALYSES))


if __name__ == "__main__":
    main()
