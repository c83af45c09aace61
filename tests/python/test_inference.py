"""qor.simulate and qor.fit against qorstudy simulate and qorstudy fit: the same tables,
the same doubles, the same warnings."""

import warnings

import pandas as pd
import pytest

import qor
from conftest import qorstudy, read_csv_exact

# (name, qor.simulate keywords, the same as qorstudy simulate's options)
SIMULATIONS = [
    ("ExampleParameters", dict(plants=3, organs=15, temperature=0.02, seed=4),
     ["--plants", "3", "--organs", "15", "--temperature", "0.02", "--seed", "4"]),
    ("LapsesPermutationsNoisyPlastochron",
     dict(plants=4, organs=12, temperature=0.05, lapse=0.2, permutations=0.1, plastochron_sd=0.3,
          seed=9, params={"alpha": 3, "MaxPrims": 6}),
     ["--plants", "4", "--organs", "12", "--temperature", "0.05", "--lapse", "0.2",
      "--permutations", "0.1", "--plastochron-sd", "0.3", "--seed", "9", "--set", "alpha=3",
      "--set", "MaxPrims=6"]),
    ("ZeroTemperature", dict(plants=2, organs=10, temperature=0),
     ["--plants", "2", "--organs", "10", "--temperature", "0"]),
]


@pytest.mark.parametrize("kwargs,args", [c[1:] for c in SIMULATIONS], ids=[c[0] for c in SIMULATIONS])
def test_simulate_gives_the_command_lines_tables(tmp_path, kwargs, args):
    stems, truth = qor.simulate(**kwargs, jobs=2)
    r = qorstudy("simulate", "-o", tmp_path / "stems.csv", *args)
    assert r.status == 0, r.err
    expected = pd.read_csv(tmp_path / "stems.csv", dtype={"PlantID": str}, float_precision="round_trip")
    pd.testing.assert_frame_equal(stems, expected, check_exact=True)
    pd.testing.assert_frame_equal(truth, pd.read_csv(tmp_path / "stems.csv.truth.csv", float_precision="round_trip",
                                                     dtype={"plant": str}))
    assert list(stems.columns) == ["PlantID", "angles", "Internodes"]
    assert len(truth) == kwargs["plants"] * kwargs["organs"]


@pytest.mark.parametrize("kwargs,error", [
    (dict(plants=0, organs=5, temperature=0), ValueError),
    (dict(plants=2, organs=5, temperature=-1), ValueError),
    (dict(plants=2, organs=5, temperature=0, lapse=1.0), ValueError),
    (dict(plants=2, organs=5, temperature="hot"), TypeError),
    (dict(plants=2, organs=5, temperature=0, params={"gamma": 1}), KeyError),
], ids=["NoPlant", "NegativeTemperature", "LapseOfOne", "TextTemperature", "UnknownKey"])
def test_simulate_refuses_bad_settings(kwargs, error):
    with pytest.raises(error):
        qor.simulate(**kwargs)


def test_fit_gives_the_command_lines_files(tmp_path):
    stems, _ = qor.simulate(plants=6, organs=25, temperature=0.02, lapse=0.1, seed=3)
    stems.to_csv(tmp_path / "stems.csv", index=False)
    assert qorstudy("import", tmp_path / "stems.csv", "-o", tmp_path / "m").status == 0
    fix = {"alpha": 2.5, "beta": 0.4, "Distance": 0.12}
    r = qorstudy("fit", tmp_path / "m", "-o", tmp_path / "out", "--bootstrap", "5",
                 *[a for k, v in fix.items() for a in ("--fix", f"{k}={v}")])
    estimates, models = qor.fit(qor.read_records(tmp_path / "m"), tmp_path / "m", fix=fix,
                                bootstrap=5, jobs=3)
    expected = read_csv_exact((tmp_path / "out" / "fit.csv").read_text()).set_index("parameter")
    pd.testing.assert_frame_equal(estimates, expected, check_exact=True, check_dtype=False)
    expected = read_csv_exact((tmp_path / "out" / "models.csv").read_text()).set_index("model")
    pd.testing.assert_frame_equal(models, expected, check_exact=True, check_dtype=False)
    assert list(models.index) == ["uniform", "clock", "field"]
    assert r.status == 0, r.err


def test_fit_warnings_are_fit_warnings():
    stems, _ = qor.simulate(plants=6, organs=25, temperature=0.02, seed=3)
    records = qor.import_table(stems)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        qor.fit(records, {}, fix={"alpha": 2.5, "beta": 0.4, "Distance": 0.12})
    said = [str(w.message) for w in caught if issubclass(w.category, qor.FitWarning)]
    assert any(s.startswith("lapse: the estimate 0 lies on the search's bound") for s in said), said


@pytest.mark.parametrize("fix,error", [
    ({"gamma": 1}, KeyError), ({"alpha": "x"}, TypeError), ({"lapse": 1.0}, ValueError),
], ids=["UnknownParameter", "TextValue", "OutsideBounds"])
def test_fit_refuses_bad_holds(fix, error):
    stems, _ = qor.simulate(plants=2, organs=10, temperature=0.02)
    with pytest.raises(error):
        qor.fit(qor.import_table(stems), {}, fix=fix)
