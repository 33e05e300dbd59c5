"""What a run keeps of its statistics: every tick's rows, none, every K-th, or by default every
tick's until a bound and then fewer; and the rows of a span of ticks."""

import numpy as np
import pandas as pd
import pytest

import colonysim

TICKS = 600


@pytest.fixture(scope="module")
def whole():
    sim = colonysim.Simulation(seed=2, record="all")
    sim.step(TICKS)
    return sim


def test_every_tick_is_the_default_and_all(whole):
    default = colonysim.Simulation(seed=2)
    default.step(TICKS)
    assert default.record == "auto" and whole.record == "all"
    pd.testing.assert_frame_equal(default.stats(), whole.stats())
    assert "record" not in default.stats().attrs


@pytest.mark.parametrize("record", [1, 7, 100, 601, "none"])
def test_every_kth_or_none_keeps_those_rows_and_the_run_is_the_same(whole, record):
    sim = colonysim.Simulation(seed=2, record=record)
    sim.step(TICKS)
    every = 0 if record == "none" else record
    rows = whole.stats()
    expected = rows[rows.index % every == 0] if every else rows.iloc[:0]
    pd.testing.assert_frame_equal(sim.stats(), expected)
    if every != 1:
        assert sim.stats().attrs["record"] == record
    assert sim.summary() == whole.summary() and sim.counts() == whole.counts()
    assert np.array_equal(sim.screen(), whole.screen())


@pytest.mark.parametrize("start,stop", [(None, None), (1, 601), (100, 200), (None, 50),
                                        (550, None), (0, 10**30), (-10**30, 5), (300, 300),
                                        (400, 100), (601, None), (2**70, None)])
def test_stats_of_a_span_of_ticks(whole, start, stop):
    rows = whole.stats()
    lo = -np.inf if start is None else start
    hi = np.inf if stop is None else stop
    expected = rows[(rows.index >= lo) & (rows.index < hi)]
    span = whole.stats(start, stop)
    pd.testing.assert_frame_equal(span, expected)
    assert span.attrs == rows.attrs
    assert whole.stats(start=start, stop=stop).equals(span)


@pytest.mark.parametrize("call,error,words", [
    (lambda: colonysim.Simulation(record="every"), ValueError, "record:"),  # type: ignore[arg-type]
    (lambda: colonysim.Simulation(record=0), ValueError, "1 or more"),
    (lambda: colonysim.Simulation(record=-3), ValueError, "1 or more"),
    (lambda: colonysim.Simulation(record=True), TypeError, "not bool"),
    (lambda: colonysim.Simulation(record=2.0), TypeError, "not float"),  # type: ignore[arg-type]
    (lambda: colonysim.Simulation(record=None),  # type: ignore[arg-type]
     TypeError, "not NoneType"),
    (lambda: colonysim.Simulation().stats("1"), TypeError, "start"),  # type: ignore[arg-type]
    (lambda: colonysim.Simulation().stats(stop=True), TypeError, "stop"),
    (lambda: colonysim.Simulation().stats(stop=1.5), TypeError, "stop"),  # type: ignore[arg-type]
])
def test_bad_records_and_spans(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_the_default_thins_its_rows_past_its_bound():
    # Everything dies at once, so that a million ticks take a few seconds.
    dying = {"SlaveLitter": 0, "HunterLitter": 0, "SlaveLifeSpan": 5, "HunterLifeSpan": 5}
    sim = colonysim.Simulation(seed=1, params=dying)
    bound = 2**20
    sim.step(bound - 1)
    assert len(sim.stats(bound - 3)) == 3 and "record" not in sim.stats(0, 1).attrs
    sim.step(11)
    rows = sim.stats()
    assert sim.stats(0, 1).attrs["record"] == 2 and sim.record == "auto"
    assert len(rows) == bound // 2 + 5
    assert (rows.index == np.arange(2, bound + 11, 2)).all()
