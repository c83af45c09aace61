"""Every shell command that README.md and docs/*.md show runs as written and ends with
status 0 (or the status its block says). Each page's commands run in their order in a
scratch directory of the page's own, which holds `build` (a link to the build tree),
`bench` (a link to the scripts there) and a copy of `examples/`, so that a page can
build on what its earlier commands wrote and nothing lands in the checkout.

A block the test must not run says why on the line before its fence:
    <!-- not run by the docs test: opens a window -->
A block that shows a file the commands use is written there first:
    <!-- the docs test writes this block to grid.txt -->
A block that shows a refusal says with which status its commands end:
    <!-- the docs test expects status 2 -->

    python3 tests/docs_commands.py PROJECT_DIR BUILD_DIR [PAGE ...]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

NOT_RUN = re.compile(r"<!-- not run by the docs test: (.+) -->")
WRITES = re.compile(r"<!-- the docs test writes this block to (\S+) -->")
EXPECTS = re.compile(r"<!-- the docs test expects status (\d+) -->")


def blocks(page):
    """(kind, text, marker line, line number) of each fenced block of the page."""
    lines = page.read_text().splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            kind, start, before = lines[i][3:].strip(), i + 1, lines[i - 1] if i else ""
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            yield kind, "\n".join(lines[start:i]) + "\n", before, start + 1
        i += 1


def commands(text):
    """The block's commands: continuation lines joined, comments and blanks dropped."""
    joined = re.sub(r"\\\n\s*", " ", text)
    for line in joined.splitlines():
        line = re.sub(r"\s+#.*$", "", line).strip()
        if line and not line.startswith("#"):
            yield line


def run_page(root, build, page):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        os.symlink(build, Path(scratch) / "build")
        os.symlink(root / "bench", Path(scratch) / "bench")
        shutil.copytree(root / "examples", Path(scratch) / "examples")
        for kind, text, before, number in blocks(page):
            where = f"{page.relative_to(root)}:{number}"
            written = WRITES.search(before)
            if written:
                (Path(scratch) / written.group(1)).write_text(text)
                continue
            if kind != "sh" or NOT_RUN.search(before):
                continue
            expects = EXPECTS.search(before)
            status = int(expects.group(1)) if expects else 0
            for command in commands(text):
                r = subprocess.run(command, shell=True, cwd=scratch, capture_output=True,
                                   text=True, timeout=600, stdin=subprocess.DEVNULL)
                print(f"{where}: {command}: status {r.returncode}")
                if r.returncode != status:
                    failures.append(f"{where}: {command}: status {r.returncode}, not {status}\n"
                                    f"{r.stderr[-2000:]}")
    return failures


if __name__ == "__main__":
    root, build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    pages = [root / p for p in sys.argv[3:]] or [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    failures = [f for page in pages for f in run_page(root, build, page)]
    print("\n".join(failures) if failures else "every command ran")
    sys.exit(1 if failures else 0)
