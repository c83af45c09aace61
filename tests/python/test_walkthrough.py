"""The Python walkthrough of docs/python.md runs as it stands, draws its figures, and shows the
numbers it prints.

    /usr/bin/python3 tests/python/test_walkthrough.py DIR    draws the figures into DIR
                                                              (docs/, where the page shows them)
"""

import os
import re
import shutil
import sys
import tempfile
import warnings
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FIGURES = {"record.png": "python-record.png", "profile.png": "python-profile.png",
           "heatmap.png": "python-heatmap.png"}


def walkthrough():
    """The walkthrough: its Python blocks and the text blocks after them."""
    text = (ROOT / "docs" / "python.md").read_text()
    section = text.split("<!-- python walkthrough -->")[1].split("<!-- end python walkthrough -->")[0]
    code, shown, block, kind = [], [], None, None
    for line in section.splitlines(keepends=True):
        if block is None and line.startswith("```"):
            block, kind = [], line.strip()
        elif block is not None and line.strip() == "```":
            (code if kind == "```python" else shown).append("".join(block))
            block = None
        elif block is not None:
            block.append(line)
    return code, shown


def run(work):
    """Runs the blocks in `work` (which gets a link to examples/); their namespace."""
    import matplotlib
    matplotlib.use("Agg")
    os.symlink(ROOT / "examples", Path(work) / "examples")
    here = os.getcwd()
    os.chdir(work)
    try:
        names = {}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for block in walkthrough()[0]:
                exec(compile(block, "docs/python.md", "exec"), names)
        return names
    finally:
        os.chdir(here)


def test_walkthrough_runs_and_shows_what_it_says(tmp_path):
    names = run(tmp_path)
    for figure in FIGURES:
        assert (tmp_path / figure).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", figure

    # The summary rows shown are those computed (the columns the blocks select).
    code, shown = walkthrough()
    columns = names["columns"]
    for frame, text in ((names["summary"].records[["plant"] + columns], shown[0]),
                        (names["summary"].pooled[columns], shown[1])):
        computed = [l.split() for l in frame.to_string(index=False).splitlines()]
        rows = [l.split() for l in text.splitlines() if l.strip() != "..."]
        assert len(rows) >= 2
        for row in rows:
            assert row in computed
    # The best set that the comment gives.
    comment = re.search(r"best = .*# (\{'set': \d+), 'objective': \.\.\., ('values': \{.*?\}), "
                        r"('low': \{.*?\})", "".join(code)).groups()
    best = names["best"]
    shown = eval(", ".join(comment) + "}")
    assert shown == {key: best[key] for key in ("set", "values", "low")}


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    with tempfile.TemporaryDirectory() as work:
        run(work)
        for made, kept in FIGURES.items():
            shutil.copyfile(Path(work) / made, out / kept)
            print(out / kept)
