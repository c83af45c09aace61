"""qor.measure, qor.summary and qor.ring_profile against qorstudy measure: the same
columns and the same doubles, bit for bit."""

import math

import numpy as np
import pandas as pd
import pytest

import qor
from conftest import (EXAMPLES, STEMS, assert_same_doubles, measures_csv_frame, qorstudy,
                      read_csv_exact, summary_csv_frame)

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
    assert_same_doubles(summary_csv_frame(table), expected)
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
    table = summary_csv_frame(qor.summary(frame))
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
    for a, b in zip(one, many):
        assert_same_doubles(a, b)
    assert one.records["p_shuffle"].notna().all() and one.pooled["p_shuffle"].notna().all()


def test_summary_of_a_filtered_frame_is_that_of_the_records_left(measured_dir):
    records = qor.read_records(measured_dir)
    frame = qor.measure(records, measured_dir, shuffles=5)
    kept = [r for r in records if r.id not in (2, 5)]
    filtered = qor.summary(frame[~frame["record"].isin([2, 5])])
    # Rows left out: the null model belonged to every record, so it is not applied.
    assert "p_shuffle" not in filtered.records.columns and filtered.null is None
    again = qor.summary(qor.measure(kept, measured_dir))
    assert_same_doubles(filtered.records, again.records)
    assert_same_doubles(filtered.pooled, again.pooled)


def test_record_without_analyses_has_a_summary_row():
    records = qor.import_table(pd.DataFrame({"plant": ["a"] * 12 + ["b"] * 3,
                                             "angle": [137.5, 139.0, 136.0] * 5}))
    table = qor.summary(qor.measure(records, {}))
    assert list(table.records["plant"]) == ["a", "b"]
    assert list(table.records["analyses"]) == [len(records[0]) - 5, 0]
    assert list(table.pooled["analyses"]) == [len(records[0]) - 5]
    assert np.isnan(table.records["median_ratio"][1])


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


# (name, what measure() is given instead of the records that import_table gives)
SOURCES = [
    ("DataFrame", lambda d: pd.read_csv(STEMS, float_precision="round_trip")),
    ("TablePath", lambda d: STEMS),
    ("TablePathAsText", lambda d: str(STEMS)),
    ("ModelDirectory", lambda d: d),
]


@pytest.mark.parametrize("name,source", SOURCES, ids=[s[0] for s in SOURCES])
def test_measure_takes_a_table_or_a_directory(name, source, measured_dir):
    expected = qor.measure(qor.import_table(STEMS), {"MaxPrims": 8})
    frame = qor.measure(source(measured_dir), {"MaxPrims": 8})
    assert_same_doubles(frame, expected)


def test_summary_records_are_integers_as_in_measure_and_the_pooled_row_apart(measured_dir):
    frame = qor.measure(measured_dir, measured_dir)
    table = qor.summary(frame)
    assert table.records["record"].dtype == frame["record"].dtype == np.int64
    assert list(table.records["record"]) == list(pd.unique(frame["record"]))
    assert "all" not in set(table.records["plant"])
    assert len(table.pooled) == 1 and "record" not in table.pooled.columns
    assert table.pooled["analyses"].iloc[0] == len(frame)
    assert table.null is None and table.pooled_null is None


def test_null_distributions_are_long_frames_that_give_the_p_values(measured_dir):
    shuffles = 40
    frame = qor.measure(measured_dir, measured_dir, shuffles=shuffles, seed=5)
    table = qor.summary(frame)
    null, pooled = table.null, table.pooled_null
    assert list(null.columns) == ["record", "shuffle", "median"]
    assert null["record"].dtype == null["shuffle"].dtype == np.int64
    assert len(null) == len(table.records) * shuffles
    assert list(pooled.columns) == ["shuffle", "median"]
    assert list(pooled["shuffle"]) == list(range(1, shuffles + 1))
    # Each record's p_shuffle is (1 + shuffles at most the real statistic) / (K + 1).
    for _, row in table.records.iterrows():
        medians = null[null["record"] == row["record"]]["median"].to_numpy()
        assert len(medians) == shuffles
        if np.isnan(row["shuffle_statistic"]):
            continue
        assert row["p_shuffle"] == (1 + np.sum(medians <= row["shuffle_statistic"])) / (shuffles + 1)
        assert row["null_share_below_low"] == np.quantile(medians[~np.isnan(medians)], 0.025)
    # The pooled statistic per shuffle is the mean of the plants' statistics: each plant
    # of one record its record's; Col0_05, two records, the median of both together,
    # which lies between the two records' medians.
    plant_of = dict(zip(table.records["record"], table.records["plant"]))
    split = [r for r, p in plant_of.items() if p == "Col0_05"]
    assert len(split) == 2 and len(set(plant_of.values())) == 12
    wide = null.pivot(index="shuffle", columns="record", values="median")
    alone = wide[[r for r in plant_of if r not in split]].sum(axis=1).to_numpy()
    col0_05 = 12 * pooled["median"].to_numpy() - alone
    low = wide[split].min(axis=1).to_numpy()
    high = wide[split].max(axis=1).to_numpy()
    assert np.all(col0_05 >= low - 1e-12) and np.all(col0_05 <= high + 1e-12)
    assert not np.allclose(pooled["median"].to_numpy(), wide.mean(axis=1).to_numpy(),
                           rtol=1e-12, atol=0)
    p = table.pooled.iloc[0]
    assert p["p_shuffle"] == (1 + np.sum(pooled["median"] <= p["shuffle_statistic"])) / (shuffles + 1)
    # What the frame keeps for summary() prints in a few lines, not 520 statistics.
    assert len(repr(frame.attrs)) < 600, repr(frame.attrs)
    # pandas compares attrs when it combines frames: what is kept compares as itself.
    assert len(pd.concat([frame, frame])) == 2 * len(frame)


# The pooled row with the plant as the unit, recomputed here from the measures alone (an
# independent transcription: numpy, the signed-rank test by enumerating every sign).
# examples/measured's Col0_05 is split at a missing angle into two records of one plant.

def signed_rank_p_by_enumeration(differences):
    d = np.asarray([v for v in differences if v != 0 and not np.isnan(v)], dtype=float)
    a = np.abs(d)
    ranks = np.empty(len(d))
    order = np.argsort(a, kind="stable")
    i = 0
    while i < len(d):
        j = i
        while j + 1 < len(d) and a[order[j + 1]] == a[order[i]]:
            j += 1
        ranks[order[i:j + 1]] = (i + j + 2) / 2
        i = j + 1
    observed = ranks[d > 0].sum()
    signs = (np.arange(2 ** len(d))[:, None] >> np.arange(len(d))[None, :]) & 1
    return float(np.mean(signs @ ranks >= observed - 1e-9))


def pooled_by_unit(frame, records, unit_of):
    """The pooled circular statistics, golden and shuffle statistics, each unit (a list
    of record ids) one replicate."""
    previous = {r.id: np.degrees(np.asarray(r.angles)) % 360 for r in records}
    info = frame[frame["informative"] == 1]
    directions, differences, clock_errors, shares = [], [], [], []
    for ids in unit_of:
        rows = info[info["record"].isin(ids)]
        dev = np.radians(rows["deviation_deg"].to_numpy())
        directions.append(np.arctan2(np.sin(dev).mean(), np.cos(dev).mean()))
        organ = rows["organ_angle_deg"].to_numpy()
        prev = np.array([previous[r][p + 1] for r, p in zip(rows["record"], rows["prim"])])
        errors = [np.abs((organ - prev - s * 137.5 + 180) % 360 - 180) for s in (1, -1)]
        clock = errors[1] if errors[1].sum() < errors[0].sum() else errors[0]
        clock_errors.extend(clock)
        differences.append(np.median(clock - np.abs(rows["deviation_deg"].to_numpy())))
        shares.append(np.median(rows["share_below"].to_numpy()))
    c, s = np.cos(directions).mean(), np.sin(directions).mean()
    n = len(directions)
    u = n * c * np.sqrt(2 / n)
    return {"circular_mean_deg": np.degrees(np.arctan2(s, c)), "resultant_length": np.hypot(c, s),
            "p_vtest": 0.5 * math.erfc(u / math.sqrt(2)),
            "median_abs_error_clock_deg": np.median(clock_errors),
            "p_golden": signed_rank_p_by_enumeration(differences),
            "shuffle_statistic": np.mean(shares)}


def test_pooled_nulls_take_the_plant_not_the_record_as_the_unit(measured_dir):
    records = qor.read_records(measured_dir)
    plants = list(dict.fromkeys(r.plant for r in records))
    assert len(records) == 13 and len(plants) == 12  # Col0_05 is two records
    frame = qor.measure(records, measured_dir, nulls=["shuffle", "golden"], shuffles=9, seed=1)
    pooled = qor.summary(frame).pooled.iloc[0]
    by_plant = pooled_by_unit(frame, records,
                              [[r.id for r in records if r.plant == p] for p in plants])
    by_record = pooled_by_unit(frame, records, [[r.id] for r in records])
    for name, value in by_plant.items():
        assert pooled[name] == pytest.approx(value, rel=1e-12, abs=1e-12), name
    # The record as the unit counts Col0_05 twice and gives other answers (its two
    # records' clocks turn the plant's way, so the clock's errors are the same).
    for name in ("circular_mean_deg", "resultant_length", "p_vtest", "p_golden",
                 "shuffle_statistic"):
        assert by_record[name] != pytest.approx(by_plant[name], rel=1e-9, abs=1e-12), name
    assert pooled["p_golden"] > 0.05 > by_record["p_golden"]
