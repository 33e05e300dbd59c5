"""Runs in memory: to_bytes and from_bytes, pickle, copy and deepcopy, a run sent to another
process; each copy goes on exactly as the original. Objects made without their constructor
refuse every use with TypeError."""

import concurrent.futures
import copy
import multiprocessing
import pickle

import numpy as np
import pandas as pd
import pytest

import colonysim


def same_run(a, b):
    pd.testing.assert_frame_equal(a.stats(), b.stats())
    assert a.stats().attrs == b.stats().attrs
    assert a.summary() == b.summary() and a.counts() == b.counts()
    assert np.array_equal(a.screen(), b.screen())


def started(ticks=300, **kw):
    sim = colonysim.Simulation(seed=kw.pop("seed", 2), **kw)
    sim.step(ticks)
    return sim


def test_to_bytes_is_the_checkpoint_file(tmp_path):
    sim = started()
    sim.save(tmp_path / "run.ck")
    assert sim.to_bytes() == (tmp_path / "run.ck").read_bytes()
    forage = colonysim.Forage(200, seed=3)
    forage.step(40)
    forage.save(tmp_path / "f.ck")
    assert forage.to_bytes() == (tmp_path / "f.ck").read_bytes()


def test_a_loaded_run_pickles_with_the_file_it_came_from(tmp_path):
    started(50).save(tmp_path / "from.ck")
    sim = colonysim.Simulation.load(tmp_path / "from.ck")
    sim.step(20)
    again = pickle.loads(pickle.dumps(sim))
    same_run(again, sim)
    assert again.stats().attrs["resumed_from"] == str(tmp_path / "from.ck")


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview])
def test_from_bytes_goes_on_as_the_original(wrap):
    sim = started(program="colonyfix", seed=6)
    again = colonysim.Simulation.from_bytes(wrap(sim.to_bytes()))
    assert (again.program, again.seed, again.tick) == ("colonyfix", 6, 300)
    assert again.stats().empty and again.stats().attrs["resumed_tick"] == 300
    assert "resumed_from" not in again.stats().attrs
    sim.step(200)
    again.step(200)
    pd.testing.assert_frame_equal(again.stats(), sim.stats().iloc[300:])
    assert again.summary() == sim.summary()


def test_bytes_that_are_no_run_are_refused():
    forage = colonysim.Forage(50, seed=1)
    colony_bytes = started(10).to_bytes()
    cases = [
        (lambda: colonysim.Simulation.from_bytes("COLONYCK"), TypeError, "bytes"),
        (lambda: colonysim.Simulation.from_bytes(None), TypeError, "bytes"),
        (lambda: colonysim.Simulation.from_bytes(b""), colonysim.CheckpointError, "the bytes"),
        (lambda: colonysim.Simulation.from_bytes(colony_bytes[:-1]), colonysim.CheckpointError,
         "the bytes"),
        (lambda: colonysim.Simulation.from_bytes(forage.to_bytes()), colonysim.CheckpointError,
         "a checkpoint of forage, not of colony or colonyfix"),
        (lambda: colonysim.Forage.from_bytes(colony_bytes), colonysim.CheckpointError,
         "a checkpoint of colony, not of forage"),
    ]
    for call, error, words in cases:
        with pytest.raises(error, match=words) as raised:
            call()
        if error is colonysim.CheckpointError:
            assert raised.value.exit_code == 65


@pytest.mark.parametrize("protocol", range(2, pickle.HIGHEST_PROTOCOL + 1))
def test_pickles_go_on_as_the_original(protocol):
    sim = started(record=7)
    sim.set_params(HunterSightRange=25)
    sim.step(50)
    again = pickle.loads(pickle.dumps(sim, protocol))
    same_run(again, sim)
    assert again.record == 7 and again.params == sim.params
    sim.step(100)
    again.step(100)
    same_run(again, sim)
    forage = colonysim.Forage(300, seed=9)
    forage.step(30)
    other = pickle.loads(pickle.dumps(forage, protocol))
    forage.step(20)
    other.step(20)
    assert np.array_equal(other.screen(), forage.screen()) and other.passes == 50


@pytest.mark.parametrize("protocol", [0, 1])
def test_old_pickle_protocols_are_refused(protocol):
    for run in (started(5), colonysim.Forage(10, seed=1)):
        with pytest.raises(TypeError, match="protocol 2 or later"):
            pickle.dumps(run, protocol)
        with pytest.raises(TypeError, match="protocol 2 or later"):
            copy.copy(run).__reduce_ex__(protocol)


def test_conditions_are_values_that_pickle():
    for condition in (colonysim.hunters_extinct, colonysim.prey_extinct,
                      colonysim.above("bugs", 40), colonysim.below("kill_marks", 0.5)):
        assert copy.copy(condition) is condition and copy.deepcopy(condition) is condition
        for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1):
            again = pickle.loads(pickle.dumps(condition, protocol))
            assert repr(again) == repr(condition)
            a, b = colonysim.Simulation(seed=3), colonysim.Simulation(seed=3)
            assert a.run_until(condition, 400) == b.run_until(again, 400) and a.tick == b.tick
        for protocol in (0, 1):
            with pytest.raises(TypeError, match="protocol 2 or later"):
                pickle.dumps(condition, protocol)
    for state in [None, (9, 0, 0.0, "x"), (2, 99, 0.0, "x")]:
        with pytest.raises((TypeError, ValueError)):
            colonysim.Condition.__new__(colonysim.Condition).__setstate__(state)


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy])
def test_copies_are_runs_of_their_own(how):
    sim = started()
    fork = how(sim)
    same_run(fork, sim)
    fork.step(100)
    assert fork.tick == 400 and sim.tick == 300
    sim.step(100)
    same_run(fork, sim)
    forage = colonysim.Forage(100, seed=2)
    forage.step(5)
    other = how(forage)
    other.step(5)
    assert (forage.passes, other.passes) == (5, 10)


def step_there(sim):
    sim.step(100)
    return sim


def test_a_run_goes_to_a_process_and_back():
    sim = started()
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as pool:
        back = pool.submit(step_there, sim).result(timeout=120)
    sim.step(100)
    same_run(back, sim)


def test_a_bad_state_is_refused():
    for cls in (colonysim.Simulation, colonysim.Forage):
        for state in [None, (), (1,), ("x", b"")]:
            with pytest.raises((TypeError, ValueError)):
                cls.__new__(cls).__setstate__(state)
    good = started(5).__getstate__()
    with pytest.raises(colonysim.CheckpointError):
        colonysim.Simulation.__new__(colonysim.Simulation).__setstate__(
            (good[0], b"no checkpoint") + good[2:])


UNMADE_CALLS = [
    lambda r: r.step(1), lambda r: r.tick, lambda r: r.stats(), lambda r: r.counts(),
    lambda r: r.screen(), lambda r: r.individuals(), lambda r: r.inspect(1, 1),
    lambda r: r.save("x.ck"), lambda r: r.to_bytes(), lambda r: r.stop(), lambda r: repr(r),
    lambda r: r.set_params(SlaveLitter=2), lambda r: r.run_until(colonysim.prey_extinct, 1),
    lambda r: pickle.dumps(r), lambda r: copy.deepcopy(r), lambda r: r.params,
    lambda r: colonysim.hunters_extinct(r),
]
FORAGE_CALLS = [
    lambda r: r.step(1), lambda r: r.passes, lambda r: r.ants(), lambda r: r.finish(),
    lambda r: r.screen(), lambda r: r.to_bytes(), lambda r: repr(r), lambda r: copy.copy(r),
]


def test_objects_made_without_their_constructor_refuse_every_use(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    unmade = colonysim.Simulation.__new__(colonysim.Simulation)
    for call in UNMADE_CALLS:
        with pytest.raises(TypeError, match="without its constructor"):
            call(unmade)
    forage = colonysim.Forage.__new__(colonysim.Forage)
    for call in FORAGE_CALLS:
        with pytest.raises(TypeError, match="without its constructor"):
            call(forage)
    condition = colonysim.Condition.__new__(colonysim.Condition)
    with pytest.raises(TypeError):
        condition(started(1))
    with pytest.raises(TypeError):
        colonysim.Condition()
