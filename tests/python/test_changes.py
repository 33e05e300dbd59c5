"""Changing a run between ticks, and running until something happens."""

import pandas as pd
import pytest

import colonysim
from conftest import read_stats, run_program

AT, END = 300, 700


def changed(seed=2, **values):
    sim = colonysim.Simulation(seed=seed)
    sim.step(AT)
    sim.set_params(**values)
    sim.step(END - AT)
    return sim


def test_new_parameters_rule_from_the_next_tick_on():
    plain = colonysim.Simulation(seed=2)
    plain.step(END)
    sim = changed(HunterSightRange=2, SlaveLitter=5)
    rows, before = sim.stats(), plain.stats()
    pd.testing.assert_frame_equal(rows.iloc[:AT], before.iloc[:AT])
    assert not rows.iloc[AT:].equals(before.iloc[AT:]), "the change changed nothing"
    assert sim.params == {**plain.params, "HunterSightRange": 2, "SlaveLitter": 5}
    assert rows.attrs["parameters"] == plain.params
    assert rows.attrs["parameter_changes"] == [{"tick": AT + 1, "parameters": sim.params}]


def test_a_checkpoint_goes_on_with_the_new_values(tmp_path):
    sim = colonysim.Simulation(seed=2)
    sim.step(AT)
    sim.set_params({"HunterSightRange": 2})
    sim.save(tmp_path / "c.ck")
    loaded = colonysim.Simulation.load(tmp_path / "c.ck")
    assert loaded.params == sim.params
    run_program("colony", "--resume", tmp_path / "c.ck", "--ticks", END, "--stats",
                tmp_path / "c.csv")
    sim.step(END - AT)
    loaded.step(END - AT)
    expected, _ = read_stats(tmp_path / "c.csv")
    pd.testing.assert_frame_equal(sim.stats().iloc[AT:], expected)
    pd.testing.assert_frame_equal(loaded.stats(), expected)


def test_changes_set_before_the_same_tick_are_one():
    sim = colonysim.Simulation(seed=1)
    sim.step(3)
    sim.set_params(SlaveLitter=4)
    sim.set_params(SlaveLitter=6, HunterLitter=1)
    sim.step(1)
    sim.set_params(HunterLitter=2)
    changes = sim.stats().attrs["parameter_changes"]
    assert [(c["tick"], c["parameters"]["SlaveLitter"], c["parameters"]["HunterLitter"])
            for c in changes] == [(4, 6, 1), (5, 6, 2)]


@pytest.mark.parametrize("call,error,words", [
    (lambda s: s.set_params(Nope=1), ValueError, "no parameter is named 'Nope'"),
    (lambda s: s.set_params(SlaveLitter=True), TypeError, "not bool"),
    (lambda s: s.set_params(SlaveLitter="3"), TypeError, "not str"),
    (lambda s: s.set_params({"SlaveLitter": 3}, HunterLitter=2), TypeError, "not both"),
    (lambda s: s.set_params([1] * 11), TypeError, "dict"),
    (lambda s: colonysim.Simulation("colonyfix").set_params(SlaveLitter=3), ValueError, ""),
])
def test_bad_changes_change_nothing(call, error, words):
    sim = colonysim.Simulation(seed=1)
    before = sim.params
    with pytest.raises(error, match=words):
        call(sim)
    assert sim.params == before and "parameter_changes" not in sim.stats().attrs


def test_run_until_the_hunters_die_out():
    sim = colonysim.Simulation(seed=2)
    assert sim.run_until(colonysim.hunters_extinct, 20000)
    rows = sim.stats()
    assert rows.hunters.iloc[-1] == 0 and (rows.hunters.iloc[:-1] > 0).all()
    asked = colonysim.Simulation(seed=2)
    assert asked.run_until(lambda run: run.counts()["hunters"] == 0, 20000)
    assert asked.tick == sim.tick and colonysim.hunters_extinct(asked)


@pytest.mark.parametrize("condition,column,holds", [
    (colonysim.above("bugs", 100), "bugs", lambda v: v > 100),
    (colonysim.below("slaves", 45), "slaves", lambda v: v < 45),
    (colonysim.above("kill_marks", 2.5), "kill_marks", lambda v: v > 2.5),
])
def test_run_until_a_column_passes_a_value(condition, column, holds):
    sim = colonysim.Simulation(seed=3)
    assert sim.run_until(condition, 5000)
    values = sim.stats()[column]
    assert holds(values.iloc[-1]) and not any(holds(v) for v in values.iloc[:-1])
    assert condition(sim) and "above" in repr(colonysim.above("bugs", 1))


def test_run_until_runs_out_of_ticks_or_is_stopped():
    sim = colonysim.Simulation(seed=3)
    assert not sim.run_until(colonysim.prey_extinct, 50) and sim.tick == 50
    assert not sim.run_until(colonysim.prey_extinct, 1000, callback=lambda r: r.tick < 80)
    assert sim.tick == 80
    assert not sim.run_until(lambda r: False, 0) and sim.tick == 80


@pytest.mark.parametrize("call,error", [
    (lambda s: s.run_until("hunters", 10), TypeError),
    (lambda s: s.run_until(colonysim.prey_extinct, -1), ValueError),
    (lambda s: s.run_until(colonysim.prey_extinct, 2**63), ValueError),
    (lambda s: colonysim.above("nope", 1), ValueError),
    (lambda s: colonysim.above(3, 1), TypeError),  # type: ignore[arg-type]
    (lambda s: colonysim.below("bugs", True), TypeError),
    (lambda s: colonysim.below("bugs", "3"), TypeError),  # type: ignore[arg-type]
    (lambda s: colonysim.hunters_extinct(3), TypeError),  # type: ignore[arg-type]
])
def test_bad_conditions(call, error):
    sim = colonysim.Simulation(seed=1)
    with pytest.raises(error):
        call(sim)
    assert sim.tick == 0
