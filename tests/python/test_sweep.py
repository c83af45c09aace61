"""qor.sweep against qorstudy sweep: the same tables, bit for bit, and the same
refusals."""

import pytest

import qor
from conftest import assert_same_doubles, qorstudy, read_csv_exact

GRID = {"alpha": [2, 2.5, 3], "beta": "0.2:0.6:0.2", "MaxPrims": [6, 10]}
GRID_FILE = "[Sweep]\nalpha: 2 2.5 3\nbeta: 0.2:0.6:0.2\nMaxPrims: 6 10\n"

# (name, qor.sweep keywords, qorstudy sweep options)
CASES = [
    ("MedianShareBelow", {}, []),
    ("MedianAbsDeviation", {"objective": "median_abs_deviation_deg", "bootstrap": 40, "seed": 9},
     ["--objective", "median_abs_deviation_deg", "--bootstrap", "40", "--seed", "9"]),
    ("MedianRatioKeepingAnalyses", {"objective": "median_ratio", "keep_analyses": True,
                                    "jobs": 1}, ["--objective", "median_ratio", "--keep-analyses"]),
    ("NullsOnEverySet", {"nulls": ["position", "golden"], "shuffles": 20, "seed": 3,
                         "bootstrap": 30},
     ["--null", "position", "--null", "golden", "--shuffles", "20", "--seed", "3",
      "--bootstrap", "30"]),
    ("ShuffleNullByName", {"nulls": "shuffle", "shuffles": 15, "jobs": 2},
     ["--null", "shuffle", "--shuffles", "15"]),
]


@pytest.mark.parametrize("name,kwargs,options", CASES, ids=[c[0] for c in CASES])
def test_sweep_equals_qorstudy_sweep(name, kwargs, options, measured_dir, tmp_path):
    (tmp_path / "grid.txt").write_text(GRID_FILE)
    run = qorstudy("sweep", measured_dir, tmp_path / "grid.txt", "-o", tmp_path / "cli", *options)
    assert run.status == 0, run.err
    cli = tmp_path / "cli"

    sets = qor.sweep(qor.read_records(measured_dir), GRID, params=measured_dir,
                     out=tmp_path / "module", **kwargs)
    assert_same_doubles(sets, read_csv_exact((cli / "sets.csv").read_text()))
    assert_same_doubles(sets.attrs["qor.records"],
                        read_csv_exact((cli / "sets-by-record.csv").read_text()))
    for table in ["sets.csv", "sets-by-record.csv", "best.csv"] + (
            ["analyses.csv"] if kwargs.get("keep_analyses") else []):
        assert (tmp_path / "module" / table).read_bytes() == (cli / table).read_bytes(), table
    assert sets.attrs["qor.summary"] == run.out.strip()
    best = sets.attrs["qor.best"]
    for values in (best["values"], best["low"], best["high"]):
        assert list(values) == ["alpha", "beta", "MaxPrims"]
        assert [type(v) for v in values.values()] == [float, float, int]
    row = sets[sets["set"] == best["set"]].iloc[0]
    assert {k: row[k] for k in best["values"]} == best["values"]
    line = read_csv_exact((cli / "best.csv").read_text())
    assert best["set"] == int(line["set"].iloc[0]) and isinstance(best["set"], int)


# (name, grid, exception, the message: qorstudy's for the same grid in a file named
# "grid", with the dict's key for the file's line)
BAD = [
    ("UnknownKey", {"gamma": [1, 2]}, KeyError, "grid['gamma']: unknown key 'gamma'; the keys "
     "that can be swept are"),
    ("EmptyList", {"alpha": []}, ValueError, "grid['alpha']: the list of values is empty"),
    ("ZeroStep", {"beta": "0.1:1:0"}, ValueError, "grid['beta']: 0.1:1:0: the step is 0"),
    ("StepAway", {"alpha": [1], "beta": "0.1:1:-0.1"}, ValueError,
     "grid['beta']: 0.1:1:-0.1: the step -0.1 goes away"),
    ("WholeNumberWanted", {"MaxPrims": [2.5]}, ValueError,
     "grid['MaxPrims']: '2.5' is not an integer"),
    ("DrawingKey", {"PrimSize": [1]}, ValueError, "grid['PrimSize']: PrimSize changes the drawing"),
    ("NoKey", {}, ValueError, "grid: no key to sweep"),
    ("TooManySets", {"alpha": "1:1000:1", "beta": "1:1000:1", "Distance": "1:2:1"}, ValueError,
     "grid: "),
]


@pytest.mark.parametrize("name,grid,error,message", BAD, ids=[b[0] for b in BAD])
def test_bad_grids_are_refused_with_qorstudys_message(name, grid, error, message, measured_dir,
                                                      tmp_path):
    records = qor.read_records(measured_dir)
    with pytest.raises(error) as raised:
        qor.sweep(records, grid, params=measured_dir)
    assert raised.value.args[0].startswith(message)

    text = qor._grid_text(grid)
    (tmp_path / "grid").write_text(text)
    run = qorstudy("sweep", measured_dir, "grid", "-o", tmp_path / "out", cwd=tmp_path)
    assert run.status == 1, run.err
    assert qor._python_message(run.message("sweep"), list(grid)) == raised.value.args[0]


def test_sweep_nulls_are_those_of_measure_at_each_set(measured_dir):
    records = qor.read_records(measured_dir)
    sets = qor.sweep(records, {"alpha": [2, 3]}, params=measured_dir, bootstrap=0,
                     nulls=["position", "shuffle", "golden"], shuffles=12, seed=4)
    assert "at the best set: better than random placement" in sets.attrs["qor.summary"]
    for _, row in sets.iterrows():
        frame = qor.measure(records, {**qor.default_params(), "alpha": row["alpha"]},
                            nulls=["position", "shuffle", "golden"], shuffles=12, seed=4)
        pooled = qor.summary(frame).pooled.iloc[0]
        for column in ("p_position", "p_shuffle", "p_shuffle_se", "shuffle_statistic",
                       "p_golden", "p_vtest"):
            assert row[column] == pooled[column], column


@pytest.mark.parametrize("kwargs,message", [
    ({"nulls": ["clock"]}, "nulls: 'clock' is not a null"),
    ({"shuffles": -1}, "shuffles"),
    ({"shuffles": 1000001}, "shuffles"),
], ids=["UnknownNull", "NegativeShuffles", "TooManyShuffles"])
def test_bad_nulls_are_refused(kwargs, message, measured_dir):
    with pytest.raises(ValueError, match=message):
        qor.sweep(qor.read_records(measured_dir), {"alpha": [2]}, **kwargs)


def test_a_directory_that_is_not_empty_is_refused(measured_dir):
    with pytest.raises(ValueError, match="not empty; give a new or empty directory"):
        qor.sweep(qor.read_records(measured_dir), {"alpha": [2]}, out=measured_dir)


def test_module_links_no_qt_gui():
    """The sweep's heatmaps are drawn by qorstudy, not the module: its library needs Qt
    Gui neither directly nor through another library."""
    import subprocess
    libraries = subprocess.run(["ldd", qor._qor.__file__], capture_output=True, text=True,
                               check=True).stdout
    assert "libc.so" in libraries, libraries
    assert "libQt5Gui" not in libraries, libraries
