"""qor.Record: NumPy views of the record's own data, and copies (pickle, deepcopy) that
are the same record."""

import copy
import gc
import pickle

import numpy as np
import pandas as pd
import pytest

import qor
from conftest import EXAMPLES, STEMS, assert_same_doubles, qorstudy


def test_views_are_read_only_and_outlive_their_records():
    records = qor.read_records(EXAMPLES)
    ages, angles = records[2].ages, records[2].angles
    expected = ages.copy(), angles.copy()
    assert np.may_share_memory(ages, angles)  # both views of the record's primordia
    with pytest.raises(ValueError):
        ages[0] = 1.0
    del records
    gc.collect()
    assert np.array_equal(ages, expected[0]) and np.array_equal(angles, expected[1])


@pytest.mark.parametrize("how", [lambda r: pickle.loads(pickle.dumps(r)), copy.deepcopy],
                         ids=["Pickle", "DeepCopy"])
def test_copies_are_the_same_records(how):
    records = qor.import_table(STEMS)
    copies = how(records)
    assert [(r.id, r.plant, r.line, r.text, r.read_whole, r.divergence_units) for r in copies] == \
        [(r.id, r.plant, r.line, r.text, r.read_whole, r.divergence_units) for r in records]
    for a, b in zip(copies, records):
        assert a.ages.tobytes() == b.ages.tobytes() and a.angles.tobytes() == b.angles.tobytes()
        assert qor.divergences(a).tobytes() == qor.divergences(b).tobytes()
    assert_same_doubles(qor.measure(copies, {}, shuffles=5), qor.measure(records, {}, shuffles=5))


def test_a_damaged_pickle_is_refused():
    r = qor.read_records(EXAMPLES)[0]
    state = r.__getstate__()
    with pytest.raises(ValueError, match="not a pickled qor.Record"):
        r.__class__.__new__(r.__class__).__setstate__(state[:6] + (state[6][:-3],) + state[7:])


# 0.8464947379081277 radians is 48.500575862168496 degrees, which gives back
# 0.8464947379081278: only the values kept from the import are exact.
RADIAN = 0.8464947379081277

# (name, the table's plant and angle columns, import_table keywords, the divergences
# of each record, youngest organ first, and their units)
DIVERGENCES = [
    ("BaseFirstAsMeasured", ["A"] * 3, [145.0, 137.5, 130.1], {}, [[130.1, 137.5, 145.0]],
     "degrees"),
    ("ApexFirst", ["A"] * 3, [145.0, 137.5, 130.1], {"order": "apex-first"},
     [[145.0, 137.5, 130.1]], "degrees"),
    ("RadiansExactly", ["A"] * 2, [RADIAN, 2.4], {"units": "radians"}, [[2.4, RADIAN]],
     "radians"),
    ("SplitAtAMissingAngle", ["A"] * 5, [140.0, 130.0, float("nan"), 150.0, 160.0], {},
     [[130.0, 140.0], [160.0, 150.0]], "degrees"),
]


@pytest.mark.parametrize("name,plants,angles,kwargs,expected,units", DIVERGENCES,
                         ids=[d[0] for d in DIVERGENCES])
def test_divergences_are_those_imported(name, plants, angles, kwargs, expected, units, tmp_path):
    frame = pd.DataFrame({"plant": plants, "angle": angles})
    records = qor.import_table(frame, **kwargs)
    assert [qor.divergences(r).tolist() for r in records] == expected
    assert [r.divergence_units for r in records] == [units] * len(expected)
    # The same through qorstudy import's directory, and in measure's columns.
    frame.to_csv(tmp_path / "t.csv", index=False)
    options = [a for k, v in kwargs.items() for a in (f"--{k}", v)]
    run = qorstudy("import", tmp_path / "t.csv", "-o", tmp_path / "d", *options)
    assert run.status == 0, run.err
    again = qor.read_records(tmp_path / "d")
    assert [qor.divergences(r).tobytes() for r in again] == \
        [qor.divergences(r).tobytes() for r in records]
    measures = qor.measure(records, {"MinPrims": 0})
    for r, values in zip(records, expected):
        rows = measures[measures["record"] == r.id]
        assert rows["divergence"].tolist()[:-1] == values
        assert np.isnan(rows["divergence"].tolist()[-1])  # the oldest organ has none below
        assert set(rows["divergence_units"]) == {units}


def test_divergences_of_a_record_not_imported_are_its_lines():
    record = qor.read_records(EXAMPLES)[0]
    tokens = record.text.split()
    assert qor.divergences(record).tolist() == [float(t) for t in tokens[2::2]][:len(record) - 1]
    assert record.divergence_units == "degrees"
