"""qor.order against qorstudy order: the columns of order.csv, the same doubles, the
same fitted kappa and rate, and the same refusals."""

import re
import shutil

import pytest

import qor
from conftest import (EXAMPLES, assert_same_doubles, measures_csv_frame, notes_of, qorstudy,
                      read_csv_exact)

# (name, the module's keyword arguments, qorstudy order's options)
CASES = [
    ("Estimated", {}, []),
    ("KappaGiven", {"kappa": 12.5}, ["--kappa", "12.5"]),
    ("RateGiven", {"rate": 0.05}, ["--rate", "0.05"]),
    ("BothGivenOtherAngle", {"angle": 140, "kappa": 8, "rate": 0.2},
     ["--angle", "140", "--kappa", "8", "--rate", "0.2"]),
]


@pytest.mark.parametrize("name,kwargs,options", CASES, ids=[c[0] for c in CASES])
def test_order_equals_qorstudy_order(name, kwargs, options, measured_dir, tmp_path):
    csv = tmp_path / "order.csv"
    run = qorstudy("order", measured_dir, "--csv", csv, *options)
    assert run.status == 0, run.err
    frame = qor.order(qor.read_records(measured_dir), **kwargs)
    assert_same_doubles(measures_csv_frame(frame), read_csv_exact(csv.read_text()))
    fit = re.search(r"kappa (\S+) .*, rate (\S+) per organ", run.err)
    assert float(fit.group(1)) == pytest.approx(frame.attrs["kappa"], rel=1e-5)
    assert float(fit.group(2)) == pytest.approx(frame.attrs["rate"], rel=1e-5)
    assert frame.attrs["converged"]


def test_a_directory_is_read_as_the_command_reads_it(measured_dir):
    by_path = qor.order(measured_dir)
    by_records = qor.order(qor.read_records(measured_dir))
    assert_same_doubles(by_path, by_records)
    assert set(by_path["kind"]) <= {"none", "swap2", "swap3", "coinitiated"}
    assert (by_path["kind"] != "none").any()


def test_short_record_kept_with_a_warning(tmp_path):
    d = tmp_path / "d"
    d.mkdir()
    for name in ("view.v", "pal.map"):
        shutil.copy(EXAMPLES / name, d / name)
    (d / "input.txt").write_text("1 0 137.5 1 137.5 2 137.5 3 137.5 4 137.5 5\n2 0 137.5 1\n")
    frame, notes = notes_of(lambda: qor.order(d, kappa=10))
    assert notes == ["record 2: fewer than 4 organs are too few to reorder; kept as measured"]
    assert list(frame[frame["record"] == 2]["kind"]) == ["none", "none"]
    assert list(frame[frame["record"] == 2]["p_permuted"]) == [0.0, 0.0]


@pytest.mark.parametrize("kwargs,message", [
    ({"kappa": 0}, "kappa: above 0, at most 500"),
    ({"kappa": 501}, "kappa: above 0, at most 500"),
    ({"rate": 1}, "rate: from 0, below 1"),
    ({"rate": -0.1}, "rate: from 0, below 1"),
    ({"angle": 0}, "angle: above 0 and below 360"),
], ids=["KappaZero", "KappaTooLarge", "RateOne", "RateNegative", "AngleZero"])
def test_values_out_of_range_refused(kwargs, message, measured_dir):
    with pytest.raises(ValueError, match=re.escape(message)):
        qor.order(measured_dir, **kwargs)


def test_records_of_another_type_refused():
    with pytest.raises(TypeError, match="records: qor.Record objects"):
        qor.order([1, 2])


def test_measure_in_reconstructed_order_equals_qorstudy_measure(measured_dir, tmp_path):
    out = tmp_path / "m.csv"
    run = qorstudy("measure", measured_dir, "--order", "reconstructed", "-o", out, "--jobs", "2")
    assert run.status == 0, run.err
    frame = qor.measure(qor.read_records(measured_dir), measured_dir, order="reconstructed")
    assert list(frame.columns)[-1] == "order_changed"
    assert_same_doubles(measures_csv_frame(frame), read_csv_exact(out.read_text()))
    assert set(frame["order_changed"]) == {0, 1}
    plain = qor.measure(qor.read_records(measured_dir), measured_dir)
    assert "order_changed" not in plain.columns
    # A record that nothing moved gives the measured order's rows, bit for bit.
    moved = set(frame.loc[frame["order_changed"] == 1, "record"])
    same = frame[~frame["record"].isin(moved)].drop(columns="order_changed")
    keyed = plain.set_index(["record", "prim"]).loc[list(zip(same["record"], same["prim"]))]
    assert_same_doubles(same.reset_index(drop=True),
                        keyed.reset_index()[list(same.columns)].reset_index(drop=True))


def test_measure_order_refused(measured_dir):
    with pytest.raises(ValueError, match="order: sideways is not an order"):
        qor.measure(qor.read_records(measured_dir), measured_dir, order="sideways")
