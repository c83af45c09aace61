"""qor.measure, qor.summary and qor.ring_profile against qorstudy measure: the same
columns and the same doubles, bit for bit."""

import numpy as np
import pandas as pd
import pytest

import qor
from conftest import (EXAMPLES, assert_same_doubles, measures_csv_frame, qorstudy,
                      read_csv_exact)

# (name, directory: "example" or "measured", params as the module takes them (None: the
# directory itself), qorstudy measure's --set options)
CASES = [
    ("ExampleDirectory", "example", None, []),
    ("ExampleViewFile", "example", "view.v", []),
    ("MeasuredTableDefaults", "measured", {}, []),
    ("DictOverrides", "measured", {"alpha": 3.5, "beta": 0.25, "Distance": 0.2, "MaxPrims": 6},
     ["alpha=3.5", "beta=0.25", "Distance=0.2", "MaxPrims=6"]),
    ("DictValuesAsText", "measured", {"alpha": "1.75", "RingPoints": "90"},
     ["alpha=1.75", "RingPoints=90"]),
    ("RingOfOnePoint", "measured", {"RingPoints": 1}, ["RingPoints=1"]),
    ("RingOfThreePoints", "measured", {"RingPoints": 3}, ["RingPoints=3"]),
    ("NoRing", "measured", {"RingPoints": 0}, ["RingPoints=0"]),
    ("EveryPrimordiumOneActing", "measured", {"MinPrims": 0, "MaxPrims": 1},
     ["MinPrims=0", "MaxPrims=1"]),
    ("TinyValues", "measured", {"alpha": 1e-300, "beta": 5e-324}, ["alpha=1e-300", "beta=5e-324"]),
]


def directory(kind, measured_dir):
    return EXAMPLES if kind == "example" else measured_dir


@pytest.mark.parametrize("name,kind,params,sets", CASES, ids=[c[0] for c in CASES])
def test_measures_equal_qorstudy_measure(name, kind, params, sets, measured_dir):
    d = directory(kind, measured_dir)
    if params is None:
        params = d
    elif isinstance(params, str):
        params = d / params
    records = qor.read_records(d)
    frame = qor.measure(records, params)

    run = qorstudy("measure", d, *[a for s in sets for a in ("--set", s)])
    assert run.status == 0, run.err
    expected = read_csv_exact(run.out)
    assert len(frame) > 0
    assert_same_doubles(measures_csv_frame(frame), expected)


@pytest.mark.parametrize("shuffles", [0, 25], ids=["WithoutNullModel", "NullModel25Shuffles"])
def test_summary_equals_qorstudy_summary(shuffles, measured_dir, tmp_path):
    records = qor.read_records(measured_dir)
    frame = qor.measure(records, measured_dir, shuffles=shuffles, seed=7, jobs=3)
    table = qor.summary(frame)

    args = ["--shuffles", shuffles, "--seed", 7] if shuffles else []
    run = qorstudy("measure", measured_dir, "-o", tmp_path / "m.csv", "--summary",
                   tmp_path / "s.csv", *args)
    assert run.status == 0, run.err
    expected = read_csv_exact((tmp_path / "s.csv").read_text())
    assert_same_doubles(table, expected)
    assert_same_doubles(measures_csv_frame(frame),
                        read_csv_exact((tmp_path / "m.csv").read_text()))


NULLS = [
    ("Position", ["position"], 0),
    ("Golden", ["golden"], 0),
    ("AllThree", ["position", "shuffle", "golden"], 25),
    ("ShuffleByItsCount", [], 25),
]


@pytest.mark.parametrize("name,nulls,shuffles", NULLS, ids=[n[0] for n in NULLS])
def test_nulls_equal_qorstudy(name, nulls, shuffles, measured_dir, tmp_path):
    records = qor.read_records(measured_dir)
    frame = qor.measure(records, measured_dir, nulls=nulls, shuffles=shuffles, seed=7, jobs=3)
    args = [a for kind in nulls for a in ("--null", kind)]
    if shuffles:
        args += ["--shuffles", shuffles, "--seed", 7]
    run = qorstudy("measure", measured_dir, "-o", tmp_path / "m.csv", "--summary",
                   tmp_path / "s.csv", *args)
    assert run.status == 0, run.err
    table = qor.summary(frame)
    expected = read_csv_exact((tmp_path / "s.csv").read_text())
    assert list(table.columns) == list(expected.columns)
    assert_same_doubles(table, expected)
    assert frame.attrs["qor.verdict"] == run.err.splitlines()[-1]


def test_unknown_null_is_refused():
    with pytest.raises(ValueError, match="nulls: 'clock' is not a null"):
        qor.measure(qor.read_records(EXAMPLES), {}, nulls=["clock"])


def test_null_model_does_not_depend_on_the_threads(measured_dir):
    records = qor.read_records(measured_dir)
    one = qor.summary(qor.measure(records, measured_dir, shuffles=30, seed=3, jobs=1))
    many = qor.summary(qor.measure(records, measured_dir, shuffles=30, seed=3, jobs=5))
    assert_same_doubles(one, many)
    assert one["p_shuffle"].notna().all()


def test_summary_of_a_filtered_frame_is_that_of_the_records_left(measured_dir):
    records = qor.read_records(measured_dir)
    frame = qor.measure(records, measured_dir, shuffles=5)
    kept = [r for r in records if r.id not in (2, 5)]
    filtered = qor.summary(frame[~frame["record"].isin([2, 5])])
    # Rows left out: the null model belonged to every record, so it is not applied.
    assert "p_shuffle" not in filtered.columns
    assert_same_doubles(filtered, qor.summary(qor.measure(kept, measured_dir)))


def test_record_without_analyses_has_a_summary_row():
    records = qor.import_table(pd.DataFrame({"plant": ["a"] * 12 + ["b"] * 3,
                                             "angle": [137.5, 139.0, 136.0] * 5}))
    table = qor.summary(qor.measure(records, {}))
    assert list(table["plant"]) == ["a", "b", "all"]
    assert list(table["analyses"]) == [len(records[0]) - 5, 0, len(records[0]) - 5]
    assert np.isnan(table["median_ratio"][1])


PROFILE_CASES = [("FirstPrimordium", 1, 0), ("Middle", 3, 40), ("LastAnalysed", 2, None)]


@pytest.mark.parametrize("name,record,prim", PROFILE_CASES, ids=[c[0] for c in PROFILE_CASES])
def test_ring_profile_is_that_of_the_analysis(name, record, prim):
    records = qor.read_records(EXAMPLES)
    params = qor.default_params()
    r = records[record - 1]
    if prim is None:
        prim = len(r) - 1 - params["MinPrims"]
    profile = qor.ring_profile(r, prim, EXAMPLES)
    frame = qor.measure([r], EXAMPLES)
    row = frame[frame["prim"] == prim].iloc[0]

    points = params["RingPoints"]
    assert profile.sums.shape == profile.angles.shape == (points,)
    assert profile.angles.tolist() == [6.283 * k / points for k in range(points)]
    assert profile.least == row["min_inhib"] == profile.sums.min()
    assert profile.greatest == row["max_inhib"] == profile.sums.max()
    assert profile.actual == row["actual_inhib"]
    assert profile.best_point == int(np.argmin(profile.sums))
    assert profile.best_angle == profile.angles[profile.best_point]
    assert profile.organ_angle == r.angles[prim]
    for key, value in profile.measures.items():
        assert np.array_equal(value, row[key], equal_nan=True), key


def test_ring_profile_arrays_outlive_the_profile():
    records = qor.read_records(EXAMPLES)
    profile = qor.ring_profile(records[0], 2, {"RingPoints": 100000})
    sums, expected = profile.sums, profile.sums.copy()
    del profile, records
    assert not sums.flags.writeable
    assert np.array_equal(sums, expected)


def test_ring_profile_of_a_primordium_that_is_not_analysed():
    r = qor.read_records(EXAMPLES)[0]
    for prim in (-1, len(r) - 5, len(r) + 3):
        with pytest.raises(ValueError, match=f"record 1 has no analysis of primordium {prim}"):
            qor.ring_profile(r, prim, EXAMPLES)
