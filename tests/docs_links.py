"""Every relative link and picture of README.md and docs/*.md resolves: the file it
names exists, and an anchor (#...) names a heading of that file, as the usual Markdown
renderers make them (lower case, punctuation dropped, spaces as hyphens).

    python3 tests/docs_links.py PROJECT_DIR      exit status 1 and one line per broken link
"""

import re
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


def broken(root):
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    for page in pages:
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
