"""The computations release the GIL: another Python thread runs while they work.

The interpreter's switch interval is set far beyond the test's length, so a thread
waiting for the GIL gets it only when the holder lets it go of its own accord: if
measure kept the GIL while computing, the watching thread could not run at all between
the moment the measuring thread announces the call and the moment it returns.
"""

import sys
import threading
import time

import pandas as pd
import pytest

import qor


@pytest.fixture
def no_forced_switches():
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    yield
    sys.setswitchinterval(interval)


def many_records():
    angles = [137.5, 139.2, 135.8, 138.1, 136.4, 140.0, 134.9] * 60
    return qor.import_table(pd.DataFrame({"plant": ["p"] * len(angles), "angle": angles}))


CALLS = [
    ("Measure", lambda records: qor.measure(records, {"RingPoints": 3000}, jobs=2)),
    ("NullModel", lambda records: qor.measure(records, {"RingPoints": 200}, shuffles=40, jobs=2)),
    ("Sweep", lambda records: qor.sweep(records, {"alpha": [1, 2, 3], "beta": [0.1, 0.5]},
                                        params={"RingPoints": 1000}, bootstrap=20, jobs=2)),
    ("RingProfile", lambda records: [qor.ring_profile(records[0], p, {"RingPoints": 20000,
                                                                      "MaxPrims": 400})
                                     for p in range(3)]),
]


@pytest.mark.parametrize("name,call", CALLS, ids=[c[0] for c in CALLS])
def test_another_thread_runs_during_the_computation(name, call, no_forced_switches):
    records = many_records()
    state = {"stage": "before", "seen_during": 0}

    def compute():
        state["stage"] = "computing"
        call(records)
        state["stage"] = "done"

    worker = threading.Thread(target=compute)
    worker.start()
    # Polls with a sleep, which lets the GIL go; the count says whether this thread ran
    # while the other was inside the call.
    while state["stage"] != "done":
        if state["stage"] == "computing":
            state["seen_during"] += 1
        time.sleep(0.001)
    worker.join()
    assert state["seen_during"] > 0
