"""Every relative link and picture of README.md and docs/*.md resolves: the file it
names exists, and an anchor (#...) names a heading of that file, as the usual Markdown
renderers make them (lower case, punctuation dropped, spaces as hyphens). And every
file of the project that the text names in backquotes (`src/...`, `tests/...`,
`bench/...`, `scripts/...`, `examples/...`, `fuzz/...`, `include/...`, `docs/...`)
exists, so that no page points at a file that moved.

    python3 tests/docs/docs_links.py PROJECT_DIR      exit status 1 and one line per broken link
"""

import re
import subprocess
import sys
from pathlib import Path


def slug(heading):
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, fence = set(), False
    for line in path.read_text().splitlines():
        if line.startswith("```"):
            fence = not fence
        elif not fence and re.match(r"#{1,6} ", line):
            found.add(slug(line.lstrip("#")))
    return found


def links(path):
    fence = False
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if line.startswith("```"):
            fence = not fence
            continue
        if fence:
            continue
        for target in re.findall(r"\]\(([^)\s]+)\)", re.sub(r"`[^`]*`", "", line)):
            if not re.match(r"[a-z]+:", target):
                yield number, target


PROJECT_PATH = re.compile(r"`((?:src|tests|bench|scripts|examples|fuzz|include|docs)/[^`\s]*)")


def named_files(path):
    for number, line in enumerate(path.read_text().splitlines(), 1):
        for name in PROJECT_PATH.findall(line):
            name = name.rstrip(".,;:)")
            placeholder = any(re.fullmatch(r"[A-Z_]{3,}", part) for part in name.split("/"))
            if not placeholder and not any(c in name for c in "*?[{<"):
                yield number, name


def broken(root):
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    for page in pages:
        for number, name in named_files(page):
            # A file the programs write (git ignores it) need not exist.
            ignored = subprocess.run(["git", "-C", str(root), "check-ignore", "-q", name]).returncode == 0
            if not ignored and not (root / name).exists():
                yield f"{page.relative_to(root)}:{number}: `{name}`: no such file in the project"
        for number, target in links(page):
            name, _, anchor = target.partition("#")
            linked = (page.parent / name).resolve() if name else page
            if not linked.exists():
                yield f"{page.relative_to(root)}:{number}: {target}: no such file"
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                yield f"{page.relative_to(root)}:{number}: {target}: no such heading"


if __name__ == "__main__":
    problems = list(broken(Path(sys.argv[1]).resolve()))
    print("\n".join(problems) if problems else "every link resolves")
    sys.exit(1 if problems else 0)
