"""qor.import_table against qorstudy import: the same records (as the model reads the
input file that qorstudy import writes), the same notes, the same refusals; and a data
frame imported as the file it came from."""

import io
import json

import numpy as np
import pandas as pd
import pytest

import qor
from conftest import (STEMS, assert_same_doubles, measures_csv_frame, notes_of, qorstudy,
                      read_csv_exact)

ABC = "PlantID,angles,Internodes\nA,130,1\nA,140,2\nA,150,3\n"

# (name, file name, content, qorstudy import options, import_table keywords,
#  error: None or the exception import_table raises, frame: whether a data frame read
#  from the file (as text) imports alike)
CASES = [
    ("BaseFirst", "t.csv", ABC, [], {}, None, True),
    ("ApexFirst", "t.csv", ABC, ["--order", "apex-first"], {"order": "apex-first"}, None, True),
    ("PlantsInTableOrder", "t.csv", "plant,angle\nB,100\nA,110\nB,120\nA,130\nB,125\n", [], {},
     None, True),
    ("TsvHeaderVariants", "t.tsv", "Plant ID\tDivergence\tinternode\nA\t130\t1\nA\t140\t1\n", [],
     {}, None, True),
    ("ColumnsByName", "t.csv", "stem,phi,angles\nA,130,1\nA,140,2\nA,150,2\n",
     ["--plant-column", "stem", "--angle-column", "phi"], {"plant": "stem", "angle": "phi"}, None,
     True),
    ("DecimalCommaInSemicolonTable", "t.csv", "PlantID;angles\nA;165,5\nA;137,5\nA;140\n", [], {},
     None, True),
    ("Radians", "t.csv", "PlantID,angles\nA,2.4\nA,2.39\nA,2.41\n", ["--units", "radians"],
     {"units": "radians"}, None, True),
    ("DegreesThatLookLikeRadians", "t.csv", "PlantID,angles\nA,2.4\nA,2.39\nA,2.41\n", [], {},
     None, True),
    ("MissingAngleSplits", "t.csv", "PlantID,angles\nA,130\nA,NA\nA,140\nA,150\nA,\nA,135\nA,1\n",
     [], {}, None, True),
    ("MissingAngleStops", "t.csv", "PlantID,angles\nA,130\nA,131\nA,NA\nA,140\nA,150\n",
     ["--na", "stop"], {"na": "stop"}, None, True),
    ("AgeColumn", "t.csv", "PlantID,angles,age\nA,130,12\nA,140,11\nA,150,10\n", [], {}, None,
     True),
    ("RankColumn", "t.csv", "PlantID,angles,rank\nA,150,3\nA,130,1\nA,140,2\n", [], {}, None, True),
    ("JsonMeasures", "Col0_7.json", json.dumps({"angles": [2.4, None, 2.39, 2.41, 2.5],
                                                "internodes": [1, 2, 3, 4, 5]}), [], {}, None,
     False),
    ("MissingColumnNamesTheColumns", "t.csv", "Plant,phi,len\nA,1,2\n", [], {}, KeyError, True),
    ("MissingNamedColumn", "t.csv", ABC, ["--angle-column", "phi"], {"angle": "phi"}, KeyError,
     True),
    ("NonNumericAngle", "t.csv", "PlantID,angles\nA,137.5\nB,abc\n", [], {}, ValueError, True),
    ("InfiniteAngle", "t.csv", "PlantID,angles\nA,inf\nA,130\n", [], {}, ValueError, True),
    ("DecimalCommaInCommaTable", "t.csv", "PlantID,angles\nA,137.5\nA,165,5\n", [], {},
     ValueError, False),
    ("RepeatedRank", "t.csv", "PlantID,angles,rank\nA,150,3\nA,130,3\n", [], {}, ValueError, True),
    ("EmptyPlant", "t.csv", "PlantID,angles\n,130\nA,120\n", [], {}, ValueError, True),
    ("NoPlantWithTwoOrgans", "t.csv", "PlantID,angles\nA,NA\nB,NA\n", [], {}, ValueError, True),
    ("EmptyTable", "t.csv", "", [], {}, ValueError, False),
    ("OpenQuote", "t.csv", "PlantID,angles\n\"A,130\n", [], {}, ValueError, False),
    ("NotJson", "p.json", "angles: 1", [], {}, ValueError, False),
    ("JsonWithoutAngles", "p.json", '{"internodes": [1], "id": 3}', [], {}, ValueError, False),
    ("BinaryGarbage", "t.csv", "PlantID,angles\n\x01\x02\xff,\x00\x7f\n", [], {}, ValueError,
     False),
]


def same_records(got, expected):
    assert [(r.id, r.plant, r.text, r.read_whole) for r in got] == \
        [(r.id, r.plant, r.text, r.read_whole) for r in expected]
    for a, b in zip(got, expected):
        assert a.ages.tobytes() == b.ages.tobytes() and a.angles.tobytes() == b.angles.tobytes()


def frame_of(text, path):
    """The file as a user's pandas reads it with every field kept as text."""
    sep = "\t" if path.suffix == ".tsv" else ";" if ";" in text.splitlines()[0] else ","
    return pd.read_csv(io.StringIO(text), sep=sep, dtype=str, keep_default_na=False)


@pytest.mark.parametrize("name,file,content,options,kwargs,error,frame", CASES,
                         ids=[c[0] for c in CASES])
def test_import_is_that_of_qorstudy_import(name, file, content, options, kwargs, error, frame,
                                           tmp_path):
    path = tmp_path / file
    path.write_bytes(content.encode("latin-1") if name == "BinaryGarbage" else content.encode())
    run = qorstudy("import", path, "-o", tmp_path / "dir", *options)

    if error:
        assert run.status == 1, run.err
        with pytest.raises(error) as raised:
            qor.import_table(path, **kwargs)
        assert raised.value.args[0] == run.message("import")
        if frame:
            with pytest.raises(error) as raised:
                qor.import_table(frame_of(content, path), **kwargs)
            assert raised.value.args[0] == run.message("import").replace(str(path), "data frame")
        return

    assert run.status == 0, run.err
    records, notes = notes_of(lambda: qor.import_table(path, **kwargs))
    same_records(records, qor.read_records(tmp_path / "dir"))
    assert notes == run.err.splitlines()[:-1]  # the last line is the import's count
    if frame:
        from_frame, frame_notes = notes_of(lambda: qor.import_table(frame_of(content, path),
                                                                    **kwargs))
        same_records(from_frame, records)
        assert frame_notes == [n.replace(str(path), "data frame") for n in notes]


def test_frame_with_numbers_imports_as_its_file():
    """A frame as pandas reads the measured example (floats, NaN for NA) gives the
    records of the file, and their measures those of qorstudy on the imported file."""
    frame = pd.read_csv(STEMS, float_precision="round_trip")
    assert frame["angles"].isna().any() and frame["angles"].dtype == np.float64
    same_records(qor.import_table(frame), qor.import_table(STEMS))


def test_measures_of_an_imported_frame_equal_qorstudy(measured_dir):
    frame = pd.read_csv(STEMS, float_precision="round_trip")
    measures = qor.measure(qor.import_table(frame), {})
    run = qorstudy("measure", measured_dir)
    assert run.status == 0, run.err
    assert_same_doubles(measures_csv_frame(measures), read_csv_exact(run.out))
    assert measures["plant"].iloc[0] == "Col0_01"


@pytest.mark.parametrize("kwargs,message", [
    ({"order": "top-down"}, "order 'top-down': base-first or apex-first"),
    ({"units": "gradians"}, "units 'gradians': degrees or radians"),
    ({"na": "drop"}, "na 'drop': split or stop"),
], ids=["Order", "Units", "MissingAngles"])
def test_unknown_option_values_are_refused(kwargs, message):
    with pytest.raises(ValueError, match=message):
        qor.import_table(STEMS, **kwargs)
