"""Stepping without the GIL: runs on Python threads at once are the runs alone, a run being
stepped refuses to be read meanwhile, and Ctrl-C stops a long step or ensemble."""

import _thread
import os
import threading

import pandas as pd
import pytest

import colonysim


def test_runs_on_python_threads_at_once_are_the_runs_alone():
    seeds = [11, 12, 13, 14]
    sims = [colonysim.Simulation("colonyfix", seed=s) for s in seeds]
    threads = [threading.Thread(target=sim.step, args=(600,)) for sim in sims]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for seed, sim in zip(seeds, sims):
        alone = colonysim.Simulation("colonyfix", seed=seed)
        alone.step(600)
        pd.testing.assert_frame_equal(sim.stats(), alone.stats())


def test_a_run_being_stepped_tells_its_tick_and_counts_but_nothing_else():
    sim = colonysim.Simulation(seed=2)
    stepping = threading.Thread(target=sim.step, args=(3000,))
    stepping.start()
    refusals, ticks = 0, []
    while stepping.is_alive():  # this thread runs: the step has let go of the GIL
        tick, counts = sim.tick, sim.counts()
        assert counts["tick"] <= sim.tick <= 3000 and repr(sim).startswith("<colonysim")
        ticks.append(tick)
        for read in (sim.stats, sim.summary, sim.screen, sim.individuals, sim.to_bytes,
                     lambda: sim.step(0), lambda: sim.set_params(SlaveLitter=20)):
            try:
                read()
            except RuntimeError as refused:
                assert "being stepped on another thread" in str(refused)
                refusals += 1
    stepping.join()
    assert refusals > 0 and ticks == sorted(ticks) and len(set(ticks)) > 1
    assert sim.tick == 3000 and len(sim.stats()) == 3000


def interrupt_after(seconds):
    timer = threading.Timer(seconds, _thread.interrupt_main)
    timer.start()
    return timer


def test_ctrl_c_ends_a_step_after_a_whole_tick():
    sim = colonysim.Simulation(seed=3)
    interrupt_after(0.3)
    with pytest.raises(KeyboardInterrupt):
        sim.step(10**12)
    assert 0 < sim.tick == len(sim.stats()) == sim.stats().index[-1]
    sim.step(5)
    again = colonysim.Simulation(seed=3)
    again.step(sim.tick)
    pd.testing.assert_frame_equal(sim.stats(), again.stats())


def test_ctrl_c_stops_an_ensemble():
    timer = interrupt_after(0.3)
    threads = len(os.listdir("/proc/self/task"))
    with pytest.raises(KeyboardInterrupt):
        colonysim.ensemble(range(1, 5), 10**12, jobs=2)
    timer.join()
    assert len(os.listdir("/proc/self/task")) == threads - 1, "the ensemble left threads running"


def test_ctrl_c_during_an_ensemble_keeps_the_runs_finished():
    # Far more runs than the second lets finish (about 0.2 s for 400 of them here, so some 20 s
    # for all), and a second for the first to finish even on a loaded machine.
    seeds = list(range(1, 40000))
    interrupt_after(1.0)
    with pytest.raises(KeyboardInterrupt) as interrupted:
        colonysim.ensemble(seeds, 200, jobs=2, stats=True)
    summary, stats = interrupted.value.result
    assert 0 < len(summary) < len(seeds), "the interrupt came before any run or after all"
    # The runs finished are whole, each the run of its seed alone.
    assert (summary.end == "ticks").all() and len(stats) == 200 * len(summary)
    finished = summary.seed.tolist()
    assert finished == sorted(finished) and set(finished) <= set(seeds)
    again = colonysim.ensemble(finished[-2:], 200)
    pd.testing.assert_frame_equal(summary.tail(2).reset_index(drop=True).drop(columns="wall_s"),
                                  again.drop(columns="wall_s"))
