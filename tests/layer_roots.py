#!/usr/bin/env python3
"""A layer's include roots hold its own headers and those of the layers below it, and
no other: each row names a layer, the include roots it compiles with (its libraries'
and those they link), a header, and whether the compiler finds it there. The lookup is
the compiler's: the first root where ROOT/HEADER exists.

Usage: layer_roots.py SOURCE ROW...   ROW: name|found or hidden|header|root|root...
A hidden header must exist in SOURCE/src or SOURCE/include, so that a renamed header
cannot make its row pass.
"""
import os
import sys


def main(source, rows):
    failed = 0
    for row in rows:
        name, expect, header, *roots = row.split("|")
        if not any(os.path.exists(os.path.join(source, d, header)) for d in ("src", "include")):
            failed += 1
            print(f"FAILED {name}: {header} is no header of the project")
            continue
        found = [r for r in roots if r and os.path.exists(os.path.join(r, header))]
        ok = bool(found) == (expect == "found")
        if not ok:
            failed += 1
            where = found[0] if found else "none of " + ", ".join(roots)
            print(f"FAILED {name}: {header} should be {expect}, found in {where}")
        else:
            print(f"ok {name}")
    return 1 if failed or not rows else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
