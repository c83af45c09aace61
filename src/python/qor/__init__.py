"""The phyllotaxis inhibition analysis in Python, on the same C++ libraries as qorstudy.

    import qor
    records = qor.import_table("examples/measured/stems.csv")   # or a DataFrame
    measures = qor.measure(records, "examples")                 # DataFrame, one row per analysis
    qor.summary(measures)                                       # DataFrame, one row per record

Every number is the double that qorstudy and the model plug-in compute: the work is
done by their libraries, with the GIL released. Input that cannot be used raises
ValueError, FileNotFoundError or KeyError with the message the command line gives;
what is done to the data on the way (a record split at a missing angle, a line a
token stopped) is said as a qor.DataWarning.
"""

import numbers
import os
import warnings

import numpy as np
import pandas as pd

from . import _qor

__all__ = ["DataWarning", "Record", "RingProfile", "read_records", "import_table",
           "default_params", "read_params", "measure", "summary", "ring_profile"]

Record = _qor.Record
RingProfile = _qor.RingProfile


class DataWarning(UserWarning):
    """Something done to the data that you should know of: a split at a missing
    angle, a row or line left out, a line read only in part."""


def _warn(notes):
    for line in notes:
        warnings.warn(line, DataWarning, stacklevel=3)


def _param_text(key, value):
    """A dict value as view.v would hold it; floats in their shortest exact form."""
    if isinstance(value, (bool, np.bool_)):
        raise ValueError(f"params: {key}: {value!r} is not a number")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise ValueError(f"params: {key}: {value!r} is neither a number nor text")


def _params(params):
    if isinstance(params, dict):
        return {str(k): _param_text(k, v) for k, v in params.items()}
    if isinstance(params, (str, os.PathLike)):
        return os.fspath(params)
    raise TypeError("params: a dict of view.v keys, or the path of a view.v or of a model "
                    f"directory, not {type(params).__name__}")


def _records(records):
    if isinstance(records, Record):
        return [records]
    records = list(records)
    for r in records:
        if not isinstance(r, Record):
            raise TypeError(f"records: qor.Record objects (from read_records or import_table), "
                            f"not {type(r).__name__}")
    return records


def default_params():
    """The bundled example's analysis parameters (examples/view.v) as a dict, a start to
    change: MinPrims, MaxPrims, Distance, RingPoints, alpha, beta."""
    return _qor.default_params()


def read_params(path):
    """The analysis parameters of a view.v, or of the model directory that holds it, as a
    dict like default_params()'s: change a value and pass the dict to measure()."""
    return _qor.read_params(_params(path))


def read_records(path):
    """The records of a model input file, or of a model directory (its view.v's InFile).

    Read by the model's own reader, quirks included; plants are named from the
    records.csv beside the input file when there is one (as qorstudy import leaves it).
    Each line a token stopped, each record with ages out of order and each line left
    out is said as a DataWarning.
    """
    records, notes = _qor.read_records(os.fspath(path))
    _warn(notes)
    return records


def _field(value):
    """A data frame cell as the table's text: missing values empty, floats exact."""
    if value is None:
        return ""
    if isinstance(value, (float, np.floating)):
        return "" if np.isnan(value) else repr(float(value))
    if isinstance(value, (bool, np.bool_)):
        return str(value)
    if isinstance(value, (numbers.Integral)):
        return str(int(value))
    if value is pd.NA or value is pd.NaT:
        return ""
    return str(value)


def import_table(source, order="base-first", units=None, na="split", plant=None, angle=None,
                 age=None, rank=None):
    """Records from a long table of measured divergences, with qorstudy import's rules.

    source: a pandas DataFrame, the path of a long table (CSV, TSV or ';'-separated),
    or JSON measures (a .json file, a folder of them, or a list of such paths).
    order: "base-first" (organs listed from the base up, the default) or "apex-first".
    units: "degrees" or "radians" (default: degrees for tables, radians for JSON).
    na: "split" (a missing angle starts a new record of the same plant) or "stop".
    plant, angle, age, rank: column names, when the table's are not the usual ones.

    A data frame is read as its CSV form (frame.to_csv(index=False)) would be: its
    column names are the header, and "line N" in a message is its row N - 2.
    """
    args = dict(order=order, units=units or "", na=na, plant=plant or "", angle=angle or "",
                age=age or "", rank=rank or "")
    if isinstance(source, pd.DataFrame):
        header = [str(c) for c in source.columns]
        rows = [[_field(v) for v in row] for row in source.itertuples(index=False, name=None)]
        records, notes = _qor.import_table([], header, rows, "data frame", **args)
    else:
        paths = [source] if isinstance(source, (str, os.PathLike)) else list(source)
        records, notes = _qor.import_table([os.fspath(p) for p in paths], [], [], "", **args)
    _warn(notes)
    return records


def measure(records, params, shuffles=0, seed=1, jobs=None):
    """The measures of every analysis of `records`: a DataFrame with exactly the columns
    of qorstudy measure, one row per analysis, the same doubles (undefined values NaN).

    params: a dict of view.v keys (each replaces the bundled example's value, as
    qorstudy measure --set does; see default_params()), or the path of a view.v or of a
    model directory. shuffles=K, seed=S: the null model, whose results summary() adds.
    jobs: threads (default: every processor); the results do not depend on it.
    """
    records = _records(records)
    out = _qor.measure(records, _params(params), int(shuffles), int(seed), int(jobs or 0))
    _warn(out["notes"])
    frame = pd.DataFrame({name: out["columns"][name] for name in out["names"]},
                         columns=out["names"])
    frame.attrs["qor.records"] = [list(r) for r in out["records"]]
    if out["null"] is not None:
        frame.attrs["qor.null"] = out["null"]
    return frame


def summary(measures):
    """The per-record summary of a measure() frame, with the pooled row "all": the
    columns of qorstudy measure --summary (with the null model's when measure() ran
    one). Records keep their order; a record without analyses has a row too.

    A frame that is not measure()'s as it came (rows left out or reordered) is
    summarized by record id in the order of first appearance, without the null model.
    """
    records = measures.attrs.get("qor.records")
    null = measures.attrs.get("qor.null")
    if records is not None:
        expected = np.repeat([r[0] for r in records], [r[2] for r in records])
        if len(expected) != len(measures) or not np.array_equal(
                expected, measures["record"].to_numpy()):
            records = None
    if records is None:
        null = None
        ids = pd.unique(measures["record"])
        records = []
        for i in ids:
            rows = measures[measures["record"] == i]
            records.append([int(i), str(rows["plant"].iloc[0]), len(rows)])
        measures = pd.concat([measures[measures["record"] == i] for i in ids]) \
            if len(ids) else measures
    columns = {name: measures[name].to_numpy() for name in measures.columns if name != "plant"}
    out = _qor.summary(columns, [tuple(r) for r in records], null)
    frame = pd.DataFrame(out["rows"], columns=out["names"])
    frame["analyses"] = frame["analyses"].astype("int64")
    return frame


def ring_profile(record, prim, params):
    """The ring of the analysis of primordium `prim` of `record`: a qor.RingProfile
    with NumPy arrays `angles` (radians) and `sums` (the inhibition at each ring
    point), the least, greatest and actual inhibition, the best and organ angles, and
    the analysis's measures. ValueError when that primordium is not analysed."""
    if not isinstance(record, Record):
        raise TypeError(f"record: a qor.Record, not {type(record).__name__}")
    return _qor.ring_profile(record, int(prim), _params(params))
