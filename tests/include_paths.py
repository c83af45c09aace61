"""Every quoted include of the project's code names its header by path from an include
root (src/: "core/analysis.h", "study/messages.h", "host/qorhost/options.h"; include/:
"host/model.h"; tests/: "support/program.h"; the project root: "bench/grid.h",
"fuzz/fuzz_dir.h"), never by its bare name, so that a name means one file and a reader
finds it from the include alone.

    python3 tests/include_paths.py PROJECT_DIR    exit status 1 and one line per bare include
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def bare(root):
    for top in ("src", "include", "tests", "bench", "fuzz"):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".in") or "data" in path.parts:
                continue
            text = path.read_text(errors="surrogateescape")
            for match in INCLUDE.finditer(text):
                if "/" not in match.group(1):
                    line = text.count("\n", 0, match.start()) + 1
                    yield f"{path.relative_to(root)}:{line}: #include \"{match.group(1)}\""


if __name__ == "__main__":
    found = list(bare(Path(sys.argv[1]).resolve()))
    print("\n".join(found) if found else "every include names its path")
    sys.exit(1 if found else 0)
