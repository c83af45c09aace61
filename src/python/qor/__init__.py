"""The phyllotaxis inhibition analysis in Python, on the same C++ libraries as qorstudy.

    import qor
    records = qor.import_table("examples/measured/stems.csv")   # or a DataFrame
    measures = qor.measure(records, "examples")                 # DataFrame, one row per analysis
    qor.summary(measures).records                               # DataFrame, one row per record

Every number is the double that qorstudy and the model plug-in compute: the work is
done by their libraries, with the GIL released. Input that cannot be used raises
ValueError, FileNotFoundError or KeyError with the message the command line gives;
what is done to the data on the way (a record split at a missing angle, a line a
token stopped) is said as a qor.DataWarning.
"""

import collections
import contextlib
import numbers
import os
import re
import sys
import sysconfig
import tempfile
import warnings

try:
    from . import _build
except ImportError:
    raise ImportError(
        f"{os.path.dirname(__file__)} is the qor package's source, which has no extension: "
        "import the built package (PYTHONPATH=build/python after cmake --build build) or "
        "install it (python3 -m pip install --no-build-isolation . from the checkout)",
        name="qor") from None

__version__ = _build.version


def _other_interpreter(error):
    """The ImportError for an interpreter that this package was not built for: which one
    it was built for, and how to build it for this one."""
    here = f"Python {sys.version.split()[0]} ({sys.executable or 'an embedded interpreter'})"
    return ImportError(
        f"qor {__version__} was built for Python {_build.python_version} ({_build.python}), "
        f"not for this interpreter, {here}: {error}.\n"
        f"Run it with {_build.python}, or build qor for this interpreter from the project's "
        f"checkout, with NumPy, pandas, setuptools, wheel and pybind11 available to it:\n"
        f"    {sys.executable or 'python3'} -m pip install --no-build-isolation .",
        name=getattr(error, "name", None))


def _built_for_this_interpreter():
    if sysconfig.get_config_var("SOABI") != _build.soabi:
        return False
    built = os.path.realpath(_build.python)
    # A venv's interpreter is a link to the one it was made from.
    return os.path.realpath(sys.executable) == built or \
        os.path.realpath(os.path.join(sys.base_prefix, "bin", "python3")) == built


try:
    import numpy as np
    import pandas as pd

    from . import _qor
except ImportError as error:
    if _built_for_this_interpreter():
        raise
    raise _other_interpreter(error) from None

__all__ = ["DataWarning", "Record", "RingProfile", "read_records", "import_table",
           "divergences", "default_params", "read_params", "measure", "summary", "Summary",
           "ring_profile", "sweep",
           "simulate", "fit", "FitWarning", "order"]

Record = _qor.Record
RingProfile = _qor.RingProfile


class FitWarning(UserWarning):
    """A fit that completed with a problem: an estimate or an interval's end on a bound,
    a flat profile, a search that did not converge (qorstudy fit's warnings)."""


class DataWarning(UserWarning):
    """Something done to the data that you should know of: a split at a missing
    angle, a row or line left out, a line read only in part."""


def _warn(notes):
    for line in notes:
        warnings.warn(line, DataWarning, stacklevel=3)


def _python_message(text, grid_keys=()):
    """A message of the C++ side, worded for the command line, as a Python caller says
    it: params['alpha'] for --set alpha and "params: alpha", objective 'x' for
    --objective x, grid['beta'] for line 3 of the grid text that _grid_text makes."""
    m = re.match(r"(?:--set |params: )([A-Za-z_]\w*): (.*)", text, re.S)
    if m:
        return f"params[{m[1]!r}]: {m[2]}"
    m = re.match(r"params: ([A-Za-z_]\w*) ([^:\s]+): (.*)", text, re.S)
    if m:
        return f"params[{m[1]!r}] = {m[2]}: {m[3]}"
    m = re.match(r"--objective ([^:]*): (.*)", text, re.S)
    if m:
        return f"objective {m[1]!r}: {m[2]}"
    m = re.match(r"grid:(\d+): (.*)", text, re.S)
    if m and 2 <= int(m[1]) < 2 + len(grid_keys):
        key, rest = str(grid_keys[int(m[1]) - 2]), m[2]
        if rest.startswith(key + ": "):
            rest = rest[len(key) + 2:]
        return f"grid[{key!r}]: {rest}"
    return text


@contextlib.contextmanager
def _speaking_python(grid_keys=()):
    """Re-raises the C++ side's KeyError and ValueError with _python_message's words."""
    try:
        yield
    except (KeyError, ValueError) as error:
        if type(error) not in (KeyError, ValueError) or len(error.args) != 1 or \
                not isinstance(error.args[0], str):
            raise
        text = _python_message(error.args[0], tuple(grid_keys))
        if text == error.args[0]:
            raise
        raise type(error)(text) from None


def _param_text(key, value, where="params"):
    """A dict value as view.v would hold it; floats in their shortest exact form."""
    if isinstance(value, (bool, np.bool_)):
        raise ValueError(f"{where}[{key!r}]: {value!r} is not a number")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise ValueError(f"{where}[{key!r}]: {value!r} is neither a number nor text")


def _params(params):
    if isinstance(params, dict):
        return {str(k): _param_text(k, v) for k, v in params.items()}
    if isinstance(params, (str, os.PathLike)):
        return os.fspath(params)
    raise TypeError("params: a dict of view.v keys, or the path of a view.v or of a model "
                    f"directory, not {type(params).__name__}")


def _whole(name, value, least, most):
    """An integer argument, refused as the command line refuses its option's value."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name}: a whole number, not {value!r}")
    if value < least:
        raise ValueError(f"{name} {value}: at least {least}")
    if value > most:
        raise ValueError(f"{name} {value}: at most {most}")
    return int(value)


def _jobs(jobs):
    return 0 if jobs is None else _whole("jobs", jobs, 1, 2**31 - 1)


def _records(records):
    if isinstance(records, pd.DataFrame):
        return import_table(records)
    if isinstance(records, (str, os.PathLike)):
        return read_records(records) if os.path.isdir(records) else import_table(records)
    if isinstance(records, Record):
        return [records]
    records = list(records)
    for r in records:
        if not isinstance(r, Record):
            raise TypeError(f"records: qor.Record objects (from read_records or import_table), "
                            f"a DataFrame or the path of a table or model directory, "
                            f"not {type(r).__name__}")
    return records


def default_params():
    """The bundled example's analysis parameters (examples/view.v) as a dict, a start to
    change: MinPrims, MaxPrims, Distance, RingPoints, alpha, beta."""
    return _qor.default_params()


def read_params(path):
    """The analysis parameters of a view.v, or of the model directory that holds it, as a
    dict like default_params()'s: change a value and pass the dict to measure()."""
    with _speaking_python():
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


def divergences(record):
    """The divergences of `record` exactly as they were imported, a NumPy array: element p
    is the one between primordium p and p + 1 (so one fewer than the primordia), with the
    sign and in the units (record.divergence_units) of the table imported. For a record
    that was not imported (an input file written otherwise) the input line's own, in
    degrees. qorstudy measure's column divergence gives the same per analysis."""
    if not isinstance(record, Record):
        raise TypeError(f"record: a qor.Record, not {type(record).__name__}")
    return record.divergences()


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


_NULLS = ("position", "shuffle", "golden")


class _Held:
    """What a measure() frame keeps in its attrs for summary(): shown in one line, so that
    printing the attrs prints no distribution, and equal only to itself, as pandas
    compares attrs when it combines frames."""

    __slots__ = ("what", "value")

    def __init__(self, what, value):
        self.what, self.value = what, value

    def __repr__(self):
        return f"<qor: {self.what}>"

    def __getstate__(self):
        return (self.what, self.value)

    def __setstate__(self, state):
        self.what, self.value = state


def _held(frame, key):
    held = frame.attrs.get(key)
    return held.value if isinstance(held, _Held) else None


def _null_kinds(nulls, shuffles, most):
    """The nulls asked for, checked, and the shuffle null's permutations: shuffles > 0
    alone asks for that null; 0 means the default, 1000."""
    if isinstance(nulls, str):
        nulls = [nulls]
    nulls = list(nulls)
    for kind in nulls:
        if kind not in _NULLS:
            raise ValueError(f"nulls: {kind!r} is not a null; the nulls are "
                             f"{', '.join(_NULLS)}")
    shuffles = _whole("shuffles", shuffles, 0, most)
    if shuffles > 0 and "shuffle" not in nulls:
        nulls.append("shuffle")
    return nulls, shuffles or 1000


def measure(records, params, nulls=(), shuffles=0, seed=1, jobs=None, progress=None,
            order="measured"):
    """The measures of every analysis of `records`: a DataFrame with exactly the columns
    of qorstudy measure, one row per analysis, the same doubles (undefined values NaN).

    records: qor.Record objects, or a table import_table() takes (a DataFrame, the path
    of a long table or of JSON measures), or the path of a model directory (its
    records, as read_records() reads them).

    params: a dict of view.v keys (each replaces the bundled example's value, as
    qorstudy measure --set does; see default_params()), or the path of a view.v or of a
    model directory. Values qorstudy refuses (not finite, a negative alpha or
    Distance) raise ValueError.
    nulls: the nulls to run, any of "position", "shuffle", "golden" (qorstudy measure
    --null, the same definitions); summary() then gives their columns and the frame's
    attrs["qor.verdict"] the verdict line. shuffles=K: the shuffle null's permutations
    (default 1000; alone it means nulls=["shuffle"]); seed=S its seed.
    jobs: threads (default: every processor); the results do not depend on it.
    progress: None, or a callable progress(done, total, what) called a few times a
    second ("records", then "shuffles"); an exception it raises stops the work, as
    Ctrl+C does.
    order: "measured" (the records as they are), or "reconstructed": the records in the
    initiation order that qorstudy order finds (order() with its defaults), as qorstudy
    measure --order reconstructed measures them, with a last column order_changed: 1
    where some organ of the analysis's window (the analysed one or an acting one) is
    another organ than at that position in measured order, else 0.
    """
    records = _records(records)
    nulls, shuffles = _null_kinds(nulls, shuffles, 2**31 - 1)
    with _speaking_python():
        out = _qor.measure(records, _params(params), nulls, shuffles,
                           _whole("seed", seed, 0, 2**64 - 1), _jobs(jobs), progress,
                           str(order))
    _warn(out["notes"])
    frame = pd.DataFrame({name: out["columns"][name] for name in out["names"]},
                         columns=out["names"])
    frame.attrs["qor.records"] = _Held(f"{len(out['records'])} records",
                                       [tuple(r) for r in out["records"]])
    if out["summary"] is not None:
        frame.attrs["qor.summary"] = _Held("the summary with the nulls", out["summary"])
        frame.attrs["qor.verdict"] = out["verdict"]
    if out["null"] is not None:
        null = out["null"]
        shuffles = len(null["pooled"])
        frame.attrs["qor.null"] = _Held(
            f"the shuffle null's statistics, {shuffles} shuffles",
            (pd.DataFrame({"record": null["record"], "shuffle": null["shuffle"],
                           "median": null["median"]}),
             pd.DataFrame({"shuffle": np.arange(1, shuffles + 1, dtype=np.int64),
                           "median": null["pooled"]})))
    return frame


def _need_columns(measures, names):
    missing = [name for name in names if name not in measures.columns]
    if missing:
        raise KeyError(f"summary: the frame has no column{'s' if len(missing) > 1 else ''} "
                       f"{', '.join(missing)}; it should be a "
                       f"frame that qor.measure returned, with the columns "
                       f"{', '.join(_qor.measure_columns)}")


Summary = collections.namedtuple("Summary", ["records", "pooled", "null", "pooled_null"])
Summary.__doc__ = """What summary() gives: four DataFrames.

records: one row per record, record an int64 as in measure()'s frame; pooled: the
pooled row over all records (the summary CSV's row "all"), without record and plant;
null and pooled_null: the shuffle null's distributions as long frames, null one row
per record and shuffle (record, shuffle, median: the record's statistic, the median
share_below, in that shuffle) and pooled_null one row per shuffle (shuffle, median:
the mean of the plants' statistics, a plant's the median share_below of all its
records); both None when the shuffle null was not run."""


def summary(measures):
    """The summary of a measure() frame: a qor.Summary of DataFrames, `records` (one row
    per record) and `pooled` (the pooled row), with the columns of qorstudy measure
    --summary (the nulls' too when measure() ran them), and the shuffle null's
    distributions `null` and `pooled_null` (None without that null).
    Records keep their order; a record without analyses has a row too.

    A frame that is not measure()'s as it came (rows left out or reordered) is
    summarized by record id in the order of first appearance, without the nulls.
    A frame without some of measure()'s columns raises KeyError naming them ("plant"
    is needed only in that second case).
    """
    if not isinstance(measures, pd.DataFrame):
        raise TypeError(f"summary: a DataFrame from qor.measure, not {type(measures).__name__}")
    needed = [name for name in _qor.summary_columns if name != "plant"]
    _need_columns(measures, needed)
    records = _held(measures, "qor.records")
    nulls = _held(measures, "qor.summary")
    if records is not None:
        expected = np.repeat([r[0] for r in records], [r[2] for r in records])
        if len(expected) != len(measures) or not np.array_equal(
                expected, measures["record"].to_numpy()):
            records = None
    if records is None:
        _need_columns(measures, ["plant"])
        nulls = None
        ids = pd.unique(measures["record"])
        records = []
        for i in ids:
            rows = measures[measures["record"] == i]
            records.append([int(i), str(rows["plant"].iloc[0]), len(rows)])
        measures = pd.concat([measures[measures["record"] == i] for i in ids]) \
            if len(ids) else measures
    null = pooled_null = None
    if nulls is not None:
        out = nulls
        null, pooled_null = _held(measures, "qor.null") or (None, None)
    else:
        columns = {name: measures[name].to_numpy() for name in measures.columns
                   if name != "plant"}
        out = _qor.summary(columns, [tuple(r) for r in records])
    frame = pd.DataFrame(out["rows"], columns=out["names"])
    for count in ("analyses", "informative", "plants", "below_half", "above_half"):
        if count in frame.columns:
            frame[count] = frame[count].astype("int64")
    # The C++ side's last row is the pooled one, "all" in its record and plant.
    per_record = frame.iloc[:-1].reset_index(drop=True)
    per_record["record"] = per_record["record"].astype("int64")
    pooled = frame.iloc[-1:].drop(columns=["record", "plant"]).reset_index(drop=True)
    return Summary(per_record, pooled,
                   None if null is None else null.copy(),
                   None if pooled_null is None else pooled_null.copy())


def ring_profile(record, prim, params):
    """The ring of the analysis of primordium `prim` of `record`: a qor.RingProfile
    with NumPy arrays `angles` (radians) and `sums` (the inhibition at each ring
    point), the least, greatest and actual inhibition, the best and organ angles, and
    the analysis's measures. ValueError when that primordium is not analysed, and for a
    RingPoints above 10,000,000 (the bound of every analysis: 80 MB per array there),
    before anything is allocated."""
    if not isinstance(record, Record):
        raise TypeError(f"record: a qor.Record, not {type(record).__name__}")
    with _speaking_python():
        return _qor.ring_profile(record, _whole("prim", prim, -2**31, 2**31 - 1),
                                 _params(params))


def _grid_text(grid):
    """A dict of lists as a GRID file: a list of numbers, or text in the GRID's own
    syntax ("0.1:1.0:0.1", "4 6 8:12:2")."""
    if not isinstance(grid, dict):
        raise TypeError(f"grid: a dict of key -> values, not {type(grid).__name__}")
    lines = ["[Sweep]"]
    for key, values in grid.items():
        if isinstance(values, str):
            text = values
        else:
            if isinstance(values, (numbers.Real, np.generic)):
                values = [values]
            text = " ".join(_param_text(key, v, "grid") for v in values)
        if "\n" in text or "\n" in str(key):
            raise ValueError(f"grid: {key}: a line break in a key or value")
        lines.append(f"{key}: {text}")
    return "\n".join(lines) + "\n"


def _read_table(path):
    return pd.read_csv(path, float_precision="round_trip", keep_default_na=False, na_values=[""],
                       dtype={"plant": str, "record": str})


def sweep(records, grid, params=None, jobs=None, objective="median_share_below", bootstrap=1000,
          seed=1, keep_analyses=False, max_sets=1000000, out=None, progress=None, nulls=(),
          shuffles=0):
    """Every parameter set of `grid` analysed over `records`, as qorstudy sweep does it:
    a DataFrame with one row per set (set, the swept values, the pooled summary), the
    same doubles as qorstudy sweep's sets.csv.

    grid: a dict of key -> values, e.g. {"alpha": [1, 2, 3], "beta": "0.1:1.0:0.1"}; the
    keys are alpha, beta, Distance, MinPrims, MaxPrims, RingPoints. params: the other
    parameters, as for measure() (default: the bundled example's). objective, bootstrap,
    seed: the best set and its intervals, which the frame's attrs["qor.best"] holds: set,
    objective, resamples, and values, low and high as dicts of the swept keys, each
    value of its key's type (MaxPrims an int; an end is NaN without resamples). out: a new or empty directory that keeps
    the tables qorstudy sweep writes (sets.csv, sets-by-record.csv, best.csv, analyses.csv with
    keep_analyses; no heatmaps: draw them from the frame); the frame's
    attrs["qor.records"] is sets-by-record.csv in any case. progress: as for measure()
    ("record tasks": sets sharing their work, times records).
    nulls, shuffles: the nulls run on every set, as qorstudy sweep --null and --shuffles
    run them (the same definitions as measure()'s; shuffles=K alone means
    nulls=["shuffle"], default 1000 permutations, seeded by seed): their pooled columns
    go into the frame (sets.csv's), and their answers at the best set into
    attrs["qor.summary"]. A p-value at the set chosen on the same plants is optimistic.
    """
    records = _records(records)
    text = _grid_text(grid)
    nulls, shuffles = _null_kinds(nulls, shuffles, 1000000)
    base = default_params() if params is None else params
    with tempfile.TemporaryDirectory(prefix="qor-sweep-") as scratch:
        target = scratch if out is None else os.fspath(out)
        if out is not None and os.path.exists(target) and os.listdir(target):
            raise ValueError(f"{target}: not empty; give a new or empty directory")
        with _speaking_python(list(grid)):
            result = _qor.sweep(records, text, _params(base), target, _jobs(jobs), objective,
                                _whole("bootstrap", bootstrap, 0, 2**31 - 1),
                                _whole("seed", seed, 0, 2**64 - 1), bool(keep_analyses),
                                _whole("max_sets", max_sets, 1, 2**63 - 1), progress, nulls,
                                shuffles)
        sets = _read_table(os.path.join(target, "sets.csv"))
        sets.attrs["qor.records"] = _read_table(os.path.join(target, "sets-by-record.csv"))
    sets.attrs["qor.best"] = result["best"]
    sets.attrs["qor.summary"] = result["summary"]
    return sets


def _real(name, value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}: a number, not {value!r}")
    return float(value)


def simulate(plants, organs, temperature, params=None, lapse=0.0, permutations=0.0,
             plastochron=1.0, plastochron_sd=0.0, seed=1, jobs=None):
    """Stems grown from the field model, as qorstudy simulate grows them.

    params: None (the bundled example), a dict of view.v keys or the path of a view.v
    or of a model directory. Returns (stems, truth): stems a DataFrame in the import
    format (PlantID, angles, Internodes; base first, degrees), which import_table()
    takes; truth one row per organ with its recorded and true position, age, angle and
    the settings. The same seed gives the same stems whatever jobs. lapse: the share
    of organs placed uniformly at random. permutations=P: walking up from the base,
    each pair of consecutive organs is swapped in the recorded order with probability
    P and an organ once swapped is not swapped again, so that a share 2P / (1 + P) of
    the organs is out of place (18 % at P = 0.1 on long stems), as qorstudy simulate's
    --permutations.
    """
    import io
    with _speaking_python():
        stems, truth = _qor.simulate(_params({} if params is None else params),
                                     _whole("plants", plants, 1, 1000000),
                                     _whole("organs", organs, 2, 1000000),
                                     _real("temperature", temperature), _real("lapse", lapse),
                                     _real("permutations", permutations),
                                     _real("plastochron", plastochron),
                                     _real("plastochron_sd", plastochron_sd),
                                     _whole("seed", seed, 0, 2**63 - 1), _jobs(jobs))
    return (pd.read_csv(io.StringIO(stems), dtype={"PlantID": str}, float_precision="round_trip"),
            pd.read_csv(io.StringIO(truth), dtype={"plant": str}, float_precision="round_trip"))


def fit(records, params, fix=None, bootstrap=0, seed=1, jobs=None, progress=None):
    """The field model fitted to `records` by maximum likelihood, as qorstudy fit does.

    params: as for measure() (MinPrims, MaxPrims, RingPoints and the rest; alpha, beta
    and Distance are fitted unless held). fix: {name: value} holding any of alpha,
    beta, Distance, temperature, lapse. bootstrap=B: percentile intervals from B
    resamplings of plants, seed S. Returns (estimates, models): DataFrames with exactly
    the columns of fit.csv and models.csv, indexed by parameter and by model. Each
    warning of the fit is raised as a qor.FitWarning.
    """
    import io
    records = _records(records)
    fix = {} if fix is None else {str(k): _real(f"fix: {k}", v) for k, v in dict(fix).items()}
    with _speaking_python():
        out = _qor.fit(records, _params(params), fix,
                       _whole("bootstrap", bootstrap, 0, 1000000),
                       _whole("seed", seed, 0, 2**63 - 1), _jobs(jobs), progress)
    for line in out["warnings"]:
        warnings.warn(line, FitWarning, stacklevel=2)
    estimates = pd.read_csv(io.StringIO(out["fit"]), index_col="parameter",
                            float_precision="round_trip")
    models = pd.read_csv(io.StringIO(out["models"]), index_col="model", float_precision="round_trip")
    estimates.attrs["qor.report"] = out["report"]
    return estimates, models


def order(records, angle=137.5, kappa=None, rate=None):
    """Organs recorded out of their initiation order, as qorstudy order finds them: a
    DataFrame with the columns of its order.csv (record, plant, measured_position,
    reconstructed_position, p_permuted, kind), the same doubles.

    records: a list of qor.Record, or the path of a model directory or input file.
    angle: the canonical divergence (degrees); kappa, rate: the noise's concentration
    and the rate of permutation per organ, kept fixed when given, otherwise estimated
    from every record together. frame.attrs holds angle, kappa, rate and converged.
    """
    if isinstance(records, (str, os.PathLike)):
        records = read_records(records)
    records = _records(records)
    out = _qor.order(records, float(angle), None if kappa is None else float(kappa),
                     None if rate is None else float(rate))
    names = ["record", "plant", "measured_position", "reconstructed_position", "p_permuted",
             "kind"]
    frame = pd.DataFrame({name: out["columns"][name] for name in names}, columns=names)
    for key in ("angle", "kappa", "rate", "converged"):
        frame.attrs[key] = out[key]
    _warn([f"record {r}: fewer than 4 organs are too few to reorder; kept as measured"
           for r in out["too_short"]])
    return frame
