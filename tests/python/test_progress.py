"""Long computations report their progress and stop when asked: an exception from the
progress callable or Ctrl+C ends them early, with the exception, and the module works
on afterwards."""

import _thread

import pandas as pd
import pytest

import qor


def records():
    angles = [137.5, 139.2, 135.8, 138.1, 136.4, 140.0, 134.9] * 20
    frame = pd.DataFrame({"plant": [f"p{i // 35}" for i in range(len(angles))], "angle": angles})
    return qor.import_table(frame)


CALLS = [
    ("Measure", lambda r, progress: qor.measure(r, {"RingPoints": 720}, jobs=2,
                                                progress=progress),
     [("records", 4)]),
    ("NullModel", lambda r, progress: qor.measure(r, {}, shuffles=30, jobs=2, progress=progress),
     [("records", 4), ("shuffles", 30)]),
    ("Sweep", lambda r, progress: qor.sweep(r, {"alpha": [1, 2], "Distance": [0.1, 0.2]},
                                            bootstrap=10, jobs=2, progress=progress),
     [("record tasks", 16)]),
]


@pytest.mark.parametrize("name,call,phases", CALLS, ids=[c[0] for c in CALLS])
def test_progress_is_reported_to_the_end(name, call, phases):
    seen = []
    call(records(), lambda done, total, what: seen.append((what, done, total)))
    assert [w for w, _, _ in seen] == sorted((w for w, _, _ in seen),
                                             key=[p[0] for p in phases].index)
    for what, total in phases:
        counts = [d for w, d, t in seen if w == what and t == total]
        assert counts and counts == sorted(counts) and counts[-1] == total, (what, seen)


class Stop(Exception):
    pass


@pytest.mark.parametrize("name,call,phases", CALLS, ids=[c[0] for c in CALLS])
def test_an_exception_from_progress_stops_the_work(name, call, phases):
    calls = []

    def stop(done, total, what):
        calls.append(done)
        raise Stop("enough")

    r = records()
    with pytest.raises(Stop, match="enough"):
        call(r, stop)
    assert len(calls) == 1
    call(r, None)


def test_ctrl_c_interrupts_a_computation():
    calls = []

    def press_ctrl_c(done, total, what):
        calls.append(done)
        _thread.interrupt_main()  # as a SIGINT arriving in the main thread

    r = records()
    with pytest.raises(KeyboardInterrupt):
        qor.measure(r, {}, shuffles=200, jobs=2, progress=press_ctrl_c)
    assert len(calls) == 1
    assert len(qor.measure(r, {})) > 0


def test_ctrl_c_interrupts_one_long_ring_profile():
    # One analysis of a ring of millions of points has no progress points of its own:
    # Ctrl+C must still end it within a moment, not when the ring is done.
    import threading
    import time

    angles = [137.5] * 400
    r = qor.import_table(pd.DataFrame({"plant": ["p"] * len(angles), "angle": angles}))[0]
    params = {"RingPoints": 10000000, "MaxPrims": 390, "MinPrims": 1}
    timer = threading.Timer(0.3, _thread.interrupt_main)
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        qor.ring_profile(r, 0, params)
    assert time.monotonic() - start < 2.0
    timer.cancel()
    assert qor.ring_profile(r, 0, {"RingPoints": 36}).sums.size == 36
