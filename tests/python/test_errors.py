"""Hostile model directories through the module and through qorstudy measure: the same
measures and notes, or the same refusal as the same exception; nothing the interpreter
cannot survive."""

import os
import random

import pandas as pd
import pytest

import qor
from conftest import (EXAMPLES, assert_same_doubles, measures_csv_frame, notes_of, qorstudy,
                      read_csv_exact)

GOOD = b"5 0 137.5 1 137.5 2 137.5 3 137.5 4 137.5 5 137.5 6 137.5 7\n"


def random_bytes(n, seed):
    return bytes(random.Random(seed).randrange(256) for _ in range(n))


# (name, input file bytes, lines added to view.v, the exception when qorstudy refuses)
CASES = [
    ("LetterAsIdKeepsThePreviousId", GOOD + b"x 0 137.5 1 137.5 2\n", [], None),
    ("LetterAsAge", b"7 x 137.5 1\n" + GOOD, [], None),
    ("LetterAsDivergence", b"7 0 137.5 1 x 2 137.5 3\n", ["MinPrims: 0"], None),
    ("NulBytes", b"7 0 137.5 1\0 137.5 2\n\0\0\0\n" + GOOD, ["MinPrims: 0"], None),
    ("OutOfRangeNumbers", b"7 0 137.5 1e400 137.5 2\n8 1e-400 nan 2 inf 3\n99999999999 0 1 1\n",
     ["MinPrims: 0"], None),
    ("CrlfAndLoneCarriageReturns", b"7 0 137.5 1 137.5 2\r\n8 0\r137.5 1\r\n" + GOOD,
     ["MinPrims: 0"], None),
    ("ByteOrderMark", b"\xef\xbb\xbf" + GOOD, [], None),
    ("EmptyFile", b"", [], None),
    ("BlankLinesOnly", b"\n\n  \n\t\n", [], None),
    ("AgesOutOfOrderAndNegative", b"3 5 137.5 -4 137.5 2 -137.5 -1e300 137.5 1e300\n",
     ["MinPrims: 0"], None),
    ("HugeCoordinates", b"4 0 1e300 1e300 -1e300 1e308 1e308 -1e308\n", ["MinPrims: 0"], None),
    ("RandomBytes", random_bytes(20000, 1) + b"\n" + GOOD, ["MinPrims: 0"], None),
    ("TenMegabytesOfDigits", b"7" * (10 << 20) + b"\n" + GOOD, [], None),
    ("LineLongerThan32MiB", b"7 0 " + b"137.5 1 " * ((33 << 20) // 8) + b"\n" + GOOD, [], None),
    ("ManyPrimordia", b"1 0" + b"".join(b" 137.5 %d" % i for i in range(1, 20000)) + b"\n", [],
     None),
    ("MaxPrimsLargest", GOOD, ["MaxPrims: 2147483647"], None),
    ("MinPrimsLargest", GOOD, ["MinPrims: 2147483647"], None),
    ("NegativeRingPoints", GOOD, ["RingPoints: -5"], None),
    ("NanAlphaRefused", GOOD, ["alpha: nan"], ValueError),
    ("InfiniteDistanceRefused", GOOD, ["Distance: inf"], ValueError),
    ("NegativeDistanceRefused", GOOD, ["Distance: -0.1"], ValueError),
    ("NegativeBetaTaken", GOOD, ["beta: -0.3"], None),
    ("NegativeMinPrimsRefused", GOOD, ["MinPrims: -1"], ValueError),
    ("UnreadableAlphaRefused", GOOD, ["alpha: 2,5"], ValueError),
    ("FractionalMaxPrimsRefused", GOOD, ["MaxPrims: 1.5"], ValueError),
    ("MissingInputFileRefused", None, [], FileNotFoundError),
]


# Directories that give no analysis at all: qorstudy refuses them (status 1), and the
# module's frame is empty.
NO_ANALYSIS = {"EmptyFile", "BlankLinesOnly", "MinPrimsLargest"}


def model_dir(tmp_path, data, lines):
    d = tmp_path / "dir"
    d.mkdir()
    view = (EXAMPLES / "view.v").read_text() + "".join(l + "\n" for l in lines)
    (d / "view.v").write_text(view)
    if data is not None:
        (d / "input.txt").write_bytes(data)
    return d


@pytest.mark.parametrize("name,data,lines,error", CASES, ids=[c[0] for c in CASES])
def test_hostile_directory_through_the_module(name, data, lines, error, tmp_path):
    d = model_dir(tmp_path, data, lines)
    run = qorstudy("measure", d)
    if error:
        assert run.status == 1, run.err
        with pytest.raises(error) as raised:
            qor.measure(qor.read_records(d), d)
        assert raised.value.args[0] == run.message("measure")
        return
    if name in NO_ANALYSIS:
        assert run.status == 1 and "no analysis" in run.err, run.err
        assert len(qor.measure(qor.read_records(d), d)) == 0
        return
    assert run.status == 0, run.err
    records, notes = notes_of(lambda: qor.read_records(d))
    # The measures add what they left out of the summaries, as qorstudy does.
    frame, measured = notes_of(lambda: qor.measure(records, d))
    assert_same_doubles(measures_csv_frame(frame), read_csv_exact(run.out))
    assert notes + measured == run.err.splitlines()
    qor.summary(frame)


# (name, params, exception, message); the messages are qorstudy measure --set's, worded
# for the dict they came from
PARAMS = [
    ("UnknownKey", {"Alpha": 2}, KeyError, "params['Alpha']: not a parameter; the parameters "
     "are InFile, OutFile"),
    ("UnreadableValue", {"alpha": "fast"}, ValueError,
     "params['alpha']: 'fast' is not a number"),
    ("WholeNumberWanted", {"RingPoints": 12.5}, ValueError,
     "params['RingPoints']: '12.5' is not an integer"),
    ("LineBreakInValue", {"alpha": "1\n[Main]\nbeta: 3"}, ValueError,
     "params['alpha']: the value holds a line break"),
    ("NegativeMinPrims", {"MinPrims": -2}, ValueError, "params['MinPrims'] = -2: below 0"),
    ("AlphaNaN", {"alpha": float("nan")}, ValueError,
     "params['alpha'] = nan: not a finite number; the measures need a finite alpha"),
    ("DistanceInfinite", {"Distance": float("inf")}, ValueError,
     "params['Distance'] = inf: not a finite number"),
    ("NegativeAlpha", {"alpha": -1.0}, ValueError,
     "params['alpha'] = -1: negative: inhibition would grow with distance"),
    ("NegativeDistance", {"Distance": -0.5}, ValueError,
     "params['Distance'] = -0.5: negative: older organs would be placed inside the ring"),
    ("Boolean", {"alpha": True}, ValueError, "params['alpha']: True is not a number"),
    ("MissingViewFile", "/nonexistent/view.v", FileNotFoundError,
     "/nonexistent/view.v: cannot be opened"),
    ("DirectoryWithoutViewFile", "/", FileNotFoundError, "/view.v: cannot be read (is / a model"),
    ("WrongType", 3.5, TypeError, "params: a dict of view.v keys"),
]


@pytest.mark.parametrize("name,params,error,message", PARAMS, ids=[p[0] for p in PARAMS])
def test_bad_parameters_raise(name, params, error, message):
    records = qor.read_records(EXAMPLES)
    for call in (lambda: qor.measure(records, params), lambda: qor.read_params(params),
                 lambda: qor.ring_profile(records[0], 0, params)):
        with pytest.raises(error) as raised:
            call()
        assert raised.value.args[0].startswith(message)


def test_missing_key_in_a_view_file_is_a_key_error(tmp_path):
    view = tmp_path / "view.v"
    view.write_text((EXAMPLES / "view.v").read_text().replace("RingPoints: 360\n", ""))
    with pytest.raises(KeyError) as raised:
        qor.read_params(view)
    assert raised.value.args[0] == f"{view}: RingPoints is missing (section [Main])"


@pytest.mark.parametrize("call,message", [
    (lambda: qor.read_records("/nonexistent/input.txt"),
     "/nonexistent/input.txt: cannot be opened: No such file or directory"),
    (lambda: qor.import_table("/nonexistent/t.csv"),
     "/nonexistent/t.csv: cannot be opened: No such file or directory"),
], ids=["Records", "Table"])
def test_missing_files_raise_file_not_found(call, message):
    with pytest.raises(FileNotFoundError) as raised:
        call()
    assert raised.value.args[0] == message


@pytest.mark.parametrize("call", [
    lambda: qor.measure(["5 0 137.5 1"], {}),
    lambda: qor.measure([None], {}),
    lambda: qor.ring_profile("5 0 137.5 1", 0, {}),
    lambda: qor.summary({"record": [1]}),
], ids=["TextAsRecord", "NoneAsRecord", "TextAsProfileRecord", "SummaryOfADict"])
def test_wrong_objects_raise_instead_of_crashing(call):
    with pytest.raises((TypeError, KeyError, ValueError)):
        call()


RECORDS = qor.read_records(EXAMPLES)
HUGE_RING = ("RingPoints 2147483647: the measures keep every ring point's inhibition (8 bytes "
             "per point and thread); at most 10000000")

# (name, call, exception, message)
ARGUMENTS = [
    ("NegativeShuffles", lambda: qor.measure(RECORDS, {}, shuffles=-1), ValueError,
     "shuffles -1: at least 0"),
    ("NegativeSeed", lambda: qor.measure(RECORDS, {}, shuffles=2, seed=-1), ValueError,
     "seed -1: at least 0"),
    ("SeedBeyond64Bits", lambda: qor.measure(RECORDS, {}, shuffles=2, seed=2**64), ValueError,
     "seed 18446744073709551616: at most 18446744073709551615"),
    ("NoJobs", lambda: qor.measure(RECORDS, {}, jobs=0), ValueError, "jobs 0: at least 1"),
    ("ShufflesAsText", lambda: qor.measure(RECORDS, {}, shuffles="3"), TypeError,
     "shuffles: a whole number, not '3'"),
    ("NegativeBootstrap", lambda: qor.sweep(RECORDS, {"alpha": [1]}, bootstrap=-1), ValueError,
     "bootstrap -1: at least 0"),
    ("UnknownObjective", lambda: qor.sweep(RECORDS, {"alpha": [1]}, objective="best"), ValueError,
     "objective 'best': not an objective; use"),
    ("PrimBeyondInt", lambda: qor.ring_profile(RECORDS[0], 2**40, {}), ValueError,
     "prim 1099511627776: at most 2147483647"),
    # Refused before the arrays (16 GB at this size) are made.
    ("HugeRingOfAProfile", lambda: qor.ring_profile(RECORDS[0], 0, {"RingPoints": 2**31 - 1}),
     ValueError, "params['RingPoints'] = " + HUGE_RING.split(" ", 1)[1]),
    ("HugeRingInASweep", lambda: qor.sweep(RECORDS, {"RingPoints": [360, 2**31 - 1]}),
     ValueError, "grid['RingPoints']: " + HUGE_RING),
]


@pytest.mark.parametrize("name,call,error,message", ARGUMENTS, ids=[a[0] for a in ARGUMENTS])
def test_bad_arguments_raise(name, call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert raised.value.args[0].startswith(message)


MEASURED = qor.measure(RECORDS, {})
# What summary() needs: the measures, not the plant nor the divergences as imported.
NUMERIC = [n for n in MEASURED.columns if n not in ("plant", "divergence", "divergence_units")]

# (name, the frame given to summary, the columns it names as missing)
SUMMARY_FRAMES = [
    ("EmptyFrame", lambda: pd.DataFrame(), NUMERIC),
    ("ForeignFrame", lambda: pd.DataFrame({"record": [1], "value": [0.5]}), NUMERIC[1:]),
    ("WithoutShareBelow", lambda: MEASURED.drop(columns="share_below"), ["share_below"]),
    ("WithoutRecordAndRatio", lambda: MEASURED.drop(columns=["ratio", "record"]),
     ["record", "ratio"]),
    ("ReorderedWithoutPlant", lambda: MEASURED.iloc[::-1].drop(columns="plant"), ["plant"]),
]


@pytest.mark.parametrize("name,frame,missing", SUMMARY_FRAMES, ids=[f[0] for f in SUMMARY_FRAMES])
def test_summary_of_a_frame_without_measure_columns_names_them(name, frame, missing):
    with pytest.raises(KeyError) as raised:
        qor.summary(frame())
    plural = "s" if len(missing) > 1 else ""
    assert raised.value.args[0] == (
        f"summary: the frame has no column{plural} {', '.join(missing)}; it should be a frame "
        f"that qor.measure returned, with the columns {', '.join(MEASURED.columns)}")


def test_summary_of_the_frame_as_it_came_needs_no_plant_column():
    without, whole = qor.summary(MEASURED.drop(columns="plant")), qor.summary(MEASURED)
    assert without.records.equals(whole.records) and without.pooled.equals(whole.pooled)


# Files that are no regular files: refused at once with what they are, never read
# without end or waited on.
@pytest.mark.parametrize("kind,read", [
    ("fifo", lambda p: qor.read_records(p)),
    ("fifo", lambda p: qor.read_params(p)),
    ("fifo", lambda p: qor.import_table(p)),
    ("device", lambda p: qor.read_records(p)),
    ("device", lambda p: qor.read_params(p)),
    ("device", lambda p: qor.import_table(p)),
], ids=["RecordsFifo", "ParamsFifo", "TableFifo", "RecordsDevice", "ParamsDevice",
        "TableDevice"])
def test_files_that_are_not_regular_are_refused(kind, read, tmp_path):
    path = tmp_path / "input.csv"
    if kind == "fifo":
        os.mkfifo(path)
    else:
        path.symlink_to("/dev/zero")
    with pytest.raises(ValueError) as raised:
        read(str(path))
    what = "a named pipe (FIFO)" if kind == "fifo" else "a character device"
    assert raised.value.args[0] == f"{path}: is {what}, not a regular file"
