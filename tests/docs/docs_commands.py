"""Every shell command that README.md and docs/*.md show runs as written and ends with
status 0 (or the status its block says). Each page's commands run in their order in a
scratch directory of the page's own, which holds `build` (a link to the build tree),
`bench` and `tests` (links to the scripts there) and a copy of `examples/`, so that a
page can build on what its earlier commands wrote and nothing lands in the checkout.

Every figure a page shows says on the line right under it the command that drew it:
    ![What it shows](study-ring.png)
    Drawn by `build/bin/qorstudy plot measured --record 2 --prim 4 -o study-ring.png`.
The command runs where the figure stands among the page's commands, and must write a
PNG named as the figure (here study-ring.png) in the scratch directory; the figure in
the checkout must be no larger than MOST_FIGURE_BYTES. With --redraw, each figure so
written replaces the page's.

A block the test must not run says why on the line before its fence:
    <!-- not run by the docs test: opens a window -->
A block that shows a file the commands use is written there first:
    <!-- the docs test writes this block to grid.txt -->
A block that shows a refusal says with which status its commands end:
    <!-- the docs test expects status 2 -->

    python3 tests/docs/docs_commands.py [--redraw] PROJECT_DIR BUILD_DIR [PAGE ...]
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
FIGURE = re.compile(r"^!\[[^\]]*\]\(([^)\s]+\.png)\)")
DRAWN_BY = re.compile(r"^Drawn by `([^`]+)`")
MOST_FIGURE_BYTES = 400_000


def blocks(page):
    """(kind, text, marker line, line number) of each fenced block of the page, and
    ("figure", image, the line under it, line number) of each figure outside them."""
    lines = page.read_text().splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            kind, start, before = lines[i][3:].strip(), i + 1, lines[i - 1] if i else ""
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            yield kind, "\n".join(lines[start:i]) + "\n", before, start + 1
        elif FIGURE.match(lines[i]):
            yield "figure", FIGURE.match(lines[i]).group(1), lines[i + 1] if i + 1 < len(lines) else "", i + 1
        i += 1


def commands(text):
    """The block's commands: continuation lines joined, comments and blanks dropped."""
    joined = re.sub(r"\\\n\s*", " ", text)
    for line in joined.splitlines():
        line = re.sub(r"\s+#.*$", "", line).strip()
        if line and not line.startswith("#"):
            yield line


def check_figure(root, page, scratch, image, under, where, drawn, redraw):
    """Runs the command under a figure (once per page for a command that draws several)
    and checks what it wrote; the failures."""
    failures = []
    shown = page.parent / image
    if not shown.is_file() and not redraw:
        return [f"{where}: {image} is not in the checkout"]
    if shown.is_file() and shown.stat().st_size > MOST_FIGURE_BYTES:
        failures.append(f"{where}: {image} has {shown.stat().st_size} bytes, more than {MOST_FIGURE_BYTES}")
    command = DRAWN_BY.match(under)
    if not command:
        return failures + [f"{where}: {image} has no line 'Drawn by `COMMAND`' under it"]
    command = command.group(1)
    if command not in drawn:
        r = subprocess.run(command, shell=True, cwd=scratch, capture_output=True, text=True,
                           timeout=600, stdin=subprocess.DEVNULL)
        print(f"{where}: {command}: status {r.returncode}")
        drawn[command] = r
        if r.returncode != 0:
            return failures + [f"{where}: {command}: status {r.returncode}\n{r.stderr[-2000:]}"]
    written = Path(scratch) / Path(image).name
    if not written.is_file() or written.read_bytes()[:8] != b"\x89PNG\r\n\x1a\n":
        return failures + [f"{where}: {command} wrote no PNG {Path(image).name}"]
    if redraw:
        shutil.copyfile(written, shown)
        print(f"{where}: redrawn {shown.relative_to(root)}")
    return failures


def run_page(root, build, page, redraw=False):
    failures = []
    drawn = {}
    with tempfile.TemporaryDirectory() as scratch:
        os.symlink(build, Path(scratch) / "build")
        os.symlink(root / "bench", Path(scratch) / "bench")
        os.symlink(root / "tests", Path(scratch) / "tests")
        shutil.copytree(root / "examples", Path(scratch) / "examples")
        for kind, text, before, number in blocks(page):
            where = f"{page.relative_to(root)}:{number}"
            if kind == "figure":
                failures += check_figure(root, page, scratch, text, before, where, drawn, redraw)
                continue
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
    args = sys.argv[1:]
    redraw = "--redraw" in args
    args = [a for a in args if a != "--redraw"]
    root, build = Path(args[0]).resolve(), Path(args[1]).resolve()
    pages = [root / p for p in args[2:]] or [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    failures = [f for page in pages for f in run_page(root, build, page, redraw)]
    print("\n".join(failures) if failures else "every command ran")
    sys.exit(1 if failures else 0)
