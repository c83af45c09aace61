"""What the qor module's tests share: qorstudy beside the module, the bundled examples,
and exact comparisons of frames with qorstudy's CSV files.

ctest sets QORSTUDY (the program), QOR_EXAMPLES (examples/) and PYTHONPATH (the package
in the build tree).
"""

import io
import os
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

QORSTUDY = os.environ.get("QORSTUDY", "")
EXAMPLES = Path(os.environ.get("QOR_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))
STEMS = EXAMPLES / "measured" / "stems.csv"


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        # As the module shows bytes that are not UTF-8.
        self.out = completed.stdout.decode(errors="backslashreplace")
        self.err = completed.stderr.decode(errors="backslashreplace")

    def message(self, command):
        """The one error line of a refused run, without the program's prefix."""
        prefix = f"qorstudy {command}: "
        lines = [l for l in self.err.splitlines() if l.startswith(prefix)]
        assert len(lines) == 1, self.err
        return lines[0][len(prefix):]


def qorstudy(*args, cwd=None):
    if not QORSTUDY:
        pytest.fail("QORSTUDY is not set: run the tests through ctest")
    return Run(subprocess.run([QORSTUDY, *map(str, args)], capture_output=True, cwd=cwd,
                              timeout=120))


def read_csv_exact(text):
    """A CSV of qorstudy as pandas reads it with every double exact: empty fields NaN,
    text columns kept as text (a plant named NA stays NA)."""
    frame = pd.read_csv(io.StringIO(text), float_precision="round_trip", keep_default_na=False,
                        na_values=[""], dtype={"plant": str, "record": str})
    if "plant" in frame.columns:
        frame["plant"] = frame["plant"].fillna("")
    return frame


def assert_same_doubles(frame, expected):
    """The same columns in the same order, the same values, floats bit for bit (NaN in
    the same places, -0.0 apart from 0.0)."""
    assert list(frame.columns) == list(expected.columns)
    assert len(frame) == len(expected)
    for name in frame.columns:
        got, want = frame[name].to_numpy(), expected[name].to_numpy()
        if want.dtype.kind == "f" or got.dtype.kind == "f":
            got, want = got.astype(np.float64), want.astype(np.float64)
            # NaNs may differ in payload only; -0.0 and 0.0 differ.
            same = (got.view(np.uint64) == want.view(np.uint64)) | (np.isnan(got) & np.isnan(want))
            assert same.all(), f"{name}: rows {np.flatnonzero(~same)[:10]} differ"
        else:
            assert [str(v) for v in got] == [str(v) for v in want], name


def measures_csv_frame(frame):
    """A measure() frame as qorstudy's CSV reads back: record as text, like the file."""
    out = frame.copy()
    out["record"] = out["record"].astype(str)
    out["plant"] = out["plant"].astype(str)
    return out


def summary_csv_frame(summary):
    """A qor.summary() as qorstudy's summary CSV reads back: the records' rows, record as
    text, then the pooled row as "all"."""
    records = summary.records.copy()
    records["record"] = records["record"].astype(str)
    pooled = summary.pooled.copy()
    pooled.insert(0, "plant", "all")
    pooled.insert(0, "record", "all")
    return pd.concat([records, pooled], ignore_index=True)


@pytest.fixture
def measured_dir(tmp_path):
    """examples/measured/stems.csv imported by qorstudy into a model directory."""
    d = tmp_path / "measured"
    run = qorstudy("import", STEMS, "-o", d)
    assert run.status == 0, run.err
    return d


def notes_of(call):
    """The DataWarnings that `call()` issues, as text, and its result."""
    import qor
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in caught if issubclass(w.category, qor.DataWarning)]
