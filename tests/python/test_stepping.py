"""Steps that end early and are watched: stop() from another thread or a signal handler, a
callback's False, Ctrl-C on whatever thread steps, and the interpreter's exit with steps still
running on threads of every kind."""

import concurrent.futures
import copy
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pandas as pd
import pytest

import colonysim

FOREVER = 2**62


def alone(seed, ticks):
    sim = colonysim.Simulation(seed=seed)
    sim.step(ticks)
    return sim


def test_stop_from_another_thread_ends_the_step_after_a_whole_tick():
    sim = colonysim.Simulation(seed=3)
    timer = threading.Timer(0.3, sim.stop)
    timer.start()
    sim.step(FOREVER)
    timer.join()
    assert 0 < sim.tick == len(sim.stats())
    pd.testing.assert_frame_equal(sim.stats(), alone(3, sim.tick).stats())
    sim.stop()  # nothing under way: the next step runs whole
    sim.step(5)
    assert sim.tick == len(sim.stats())


def test_stop_from_a_signal_handler_of_the_program():
    sim = colonysim.Simulation(seed=4)
    previous = signal.signal(signal.SIGALRM, lambda *_: sim.stop())
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.3)
        sim.step(FOREVER)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert sim.tick > 0


def test_forage_stops_as_well():
    forage = colonysim.Forage(300, seed=1)
    threading.Timer(0.3, forage.stop).start()
    forage.step(FOREVER)
    assert 0 < forage.passes < FOREVER


def test_the_callback_sees_every_kth_tick_and_may_end_the_step():
    sim = colonysim.Simulation(seed=5)
    seen = []

    def progress(run):
        assert run is sim
        seen.append((run.tick, len(run.stats()), run.counts()["tick"]))
        return run.tick < 120

    sim.step(1000, callback=progress, every=40)
    assert seen == [(t, t, t) for t in (40, 80, 120)]
    assert sim.tick == 120
    sim.step(10, callback=lambda run: None, every=3)  # None goes on
    assert sim.tick == 130


def test_a_callback_reads_the_run_but_does_not_change_it():
    sim = colonysim.Simulation(seed=5)
    with pytest.raises(RuntimeError, match="in a step's callback"):
        sim.step(10, callback=lambda run: run.step(1))
    assert sim.tick == 1
    with pytest.raises(RuntimeError, match="in a step's callback"):
        sim.step(10, callback=lambda run: run.set_params(SlaveLitter=2))
    assert sim.tick == 2 and sim.params["SlaveLitter"] == 20


def test_a_callback_may_save_the_run_as_it_stands(tmp_path):
    sim = colonysim.Simulation(seed=5)
    saved = []

    def keep(run):
        run.save(tmp_path / f"at{run.tick}.ck")
        saved.append((run.tick, run.to_bytes(), copy.deepcopy(run)))

    sim.step(90, callback=keep, every=30)
    assert [t for t, _, _ in saved] == [30, 60, 90]
    for tick, data, fork in saved:
        assert (tmp_path / f"at{tick}.ck").read_bytes() == data
        assert colonysim.Simulation.from_bytes(data).tick == fork.tick == tick
    forage = colonysim.Forage(100, seed=1)
    copies = []
    forage.step(6, callback=lambda f: copies.append(f.to_bytes()), every=3)
    assert [colonysim.Forage.from_bytes(c).passes for c in copies] == [3, 6]


def test_what_a_callback_raises_ends_the_step_and_is_raised():
    sim = colonysim.Simulation(seed=6)

    def fail(run):
        if run.tick == 7:
            raise LookupError("seven")

    with pytest.raises(LookupError, match="seven"):
        sim.step(100, callback=fail)
    assert sim.tick == len(sim.stats()) == 7


@pytest.mark.parametrize("call,error", [
    (lambda s: s.step(5, callback=3), TypeError),
    (lambda s: s.step(5, callback="print"), TypeError),
    (lambda s: s.step(5, callback=print, every=0), ValueError),
    (lambda s: s.step(5, callback=print, every=True), TypeError),
    (lambda s: s.step(5, callback=print, every=2.0), TypeError),
])
def test_bad_callbacks(call, error):
    sim = colonysim.Simulation(seed=1)
    with pytest.raises(error):
        call(sim)
    assert sim.tick == 0


def test_ctrl_c_stops_the_steps_of_every_thread():
    sims = [colonysim.Simulation(seed=s) for s in range(1, 5)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        futures = [pool.submit(sim.step, FOREVER) for sim in sims]
        time.sleep(0.5)
        with pytest.raises(KeyboardInterrupt):
            os.kill(os.getpid(), signal.SIGINT)
            time.sleep(5)  # the main thread's own KeyboardInterrupt comes first
        for f in futures:
            with pytest.raises(KeyboardInterrupt):
                f.result(timeout=10)
    for sim in sims:
        assert 0 < sim.tick == len(sim.stats())


def test_under_a_handler_of_the_program_ctrl_c_leaves_other_threads_stepping():
    sim = colonysim.Simulation(seed=2)
    previous = signal.signal(signal.SIGINT, lambda *_: sim.stop())
    try:
        stepping = threading.Thread(target=sim.step, args=(FOREVER,))
        stepping.start()
        time.sleep(0.3)
        other = colonysim.Simulation(seed=3)
        watcher = threading.Thread(target=other.step, args=(2000,))
        watcher.start()
        os.kill(os.getpid(), signal.SIGINT)
        stepping.join(10)
        watcher.join(60)
    finally:
        signal.signal(signal.SIGINT, previous)
    assert not stepping.is_alive() and sim.tick > 0
    assert other.tick == 2000, "the handler stopped only the run it was told to"


EXIT_SCRIPTS = {
    "daemon threads": """
        import threading, colonysim
        for s in range(4):
            threading.Thread(target=colonysim.Simulation(seed=s).step, args=(2**62,),
                             daemon=True).start()
        """,
    "daemon threads with callbacks": """
        import threading, colonysim
        for s in range(4):
            threading.Thread(target=colonysim.Simulation(seed=s).step, args=(2**62,),
                             kwargs={"callback": lambda run: None}, daemon=True).start()
        threading.Thread(target=colonysim.Forage(300, seed=1).step, args=(2**62,),
                         daemon=True).start()
        """,
}


@pytest.mark.parametrize("script", EXIT_SCRIPTS.values(), ids=EXIT_SCRIPTS.keys())
def test_the_interpreter_exits_with_steps_still_running(script):
    # Each thread is well into its step when the main thread returns.
    script = textwrap.dedent(script) + "import time; time.sleep(0.5)\n"
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=60)
        assert done.returncode == 0, done.stderr
        assert done.stderr == ""


CTRL_C_SCRIPTS = {
    # A pool of long steps, its results waited for: the case that once hung.
    "pool": ("""
        import concurrent.futures, colonysim
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            futures = [pool.submit(colonysim.Simulation(seed=s).step, 2**62) for s in range(4)]
            print("stepping", flush=True)
            [f.result() for f in futures]
        """, -signal.SIGINT),
    # The interpreter waits for a thread that is no daemon at its exit; Ctrl-C ends the wait.
    "thread at exit": ("""
        import threading, colonysim
        threading.Thread(target=colonysim.Simulation(seed=1).step, args=(2**62,)).start()
        print("stepping", flush=True)
        """, 0),
}


@pytest.mark.parametrize("script,code", CTRL_C_SCRIPTS.values(), ids=CTRL_C_SCRIPTS.keys())
def test_one_ctrl_c_ends_a_program_whose_threads_step(script, code):
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(script)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert child.stdout is not None
    assert child.stdout.readline() == "stepping\n"
    time.sleep(0.3)
    child.send_signal(signal.SIGINT)
    _, err = child.communicate(timeout=30)
    assert child.returncode == code and "KeyboardInterrupt" in err
    assert "terminate called" not in err
