"""qor.Record: NumPy views of the record's own data, and copies (pickle, deepcopy) that
are the same record."""

import copy
import gc
import pickle

import numpy as np
import pytest

import qor
from conftest import EXAMPLES, STEMS, assert_same_doubles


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
    assert [(r.id, r.plant, r.line, r.text, r.read_whole) for r in copies] == \
        [(r.id, r.plant, r.line, r.text, r.read_whole) for r in records]
    for a, b in zip(copies, records):
        assert a.ages.tobytes() == b.ages.tobytes() and a.angles.tobytes() == b.angles.tobytes()
    assert_same_doubles(qor.measure(copies, {}, shuffles=5), qor.measure(records, {}, shuffles=5))


def test_a_damaged_pickle_is_refused():
    r = qor.read_records(EXAMPLES)[0]
    state = r.__getstate__()
    with pytest.raises(ValueError, match="not a pickled qor.Record"):
        r.__class__.__new__(r.__class__).__setstate__(state[:6] + (state[6][:-3],))
