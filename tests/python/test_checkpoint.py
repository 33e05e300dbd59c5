"""Checkpoints: a run saved and loaded goes on to the same end as a straight run, within the
module and across the module and the programs; a file that is no checkpoint of the run is
refused as the programs refuse it."""

import numpy as np
import pandas as pd
import pytest

import colonysim
from conftest import (attrs_of, decode_checkpoint, encode_checkpoint, read_png_indices,
                      read_stats, refusal, run_program, summary_rows)

SAVE_AT, END = 400, 1000


def straight(program, seed, heap_kib=None):
    sim = colonysim.Simulation(program, seed=seed, heap_kib=heap_kib)
    sim.step(END)
    return sim


@pytest.mark.parametrize("program,seed,heap_kib", [("colony", 2, None), ("colonyfix", 6, 256)])
def test_saved_and_loaded_in_the_module(tmp_path, program, seed, heap_kib):
    whole = straight(program, seed, heap_kib)
    first = colonysim.Simulation(program, seed=seed, heap_kib=heap_kib)
    first.step(SAVE_AT)
    first.save(tmp_path / "run.ck")
    first.step(7)  # the file holds the state as it was when saved
    second = colonysim.Simulation.load(tmp_path / "run.ck")
    assert (second.program, second.seed, second.tick, second.heap_kib) == \
        (program, seed, SAVE_AT, whole.heap_kib)
    assert second.stats().empty
    second.step(END - SAVE_AT)
    rows = second.stats()
    assert rows.index[0] == SAVE_AT + 1
    assert rows.attrs["resumed_tick"] == SAVE_AT
    assert rows.attrs["resumed_from"] == str(tmp_path / "run.ck")
    pd.testing.assert_frame_equal(rows, whole.stats().iloc[SAVE_AT:])
    assert second.summary() == whole.summary()
    assert np.array_equal(second.screen(), whole.screen())


def test_the_module_goes_on_from_the_program(tmp_path):
    run_program("colonyfix", "--seed", 8, "--ticks", SAVE_AT, "--checkpoint", tmp_path / "p.ck")
    resumed = run_program("colonyfix", "--resume", tmp_path / "p.ck", "--ticks", END, "--summary",
                          "--stats", tmp_path / "p.csv", "--snapshot", tmp_path / "p.png")
    sim = colonysim.Simulation.load(str(tmp_path / "p.ck"))
    sim.step(END - SAVE_AT)
    expected, notes = read_stats(tmp_path / "p.csv")
    pd.testing.assert_frame_equal(sim.stats(), expected)
    assert sim.stats().attrs == attrs_of(notes)
    assert sim.summary() == summary_rows(resumed.stdout)[0]
    assert np.array_equal(sim.screen(), read_png_indices(tmp_path / "p.png"))


def test_the_program_goes_on_from_the_module(tmp_path):
    whole = straight("colony", 9)
    sim = colonysim.Simulation(seed=9)
    sim.step(SAVE_AT)
    sim.save(tmp_path / "m.ck")
    resumed = run_program("colony", "--resume", tmp_path / "m.ck", "--ticks", END, "--summary",
                          "--stats", tmp_path / "m.csv", "--snapshot", tmp_path / "m.png")
    expected, _ = read_stats(tmp_path / "m.csv")
    pd.testing.assert_frame_equal(whole.stats().iloc[SAVE_AT:], expected)
    assert whole.summary() == summary_rows(resumed.stdout)[0]
    assert np.array_equal(whole.screen(), read_png_indices(tmp_path / "m.png"))


def test_saving_over_a_checkpoint_replaces_it(tmp_path):
    sim = colonysim.Simulation(seed=1)
    sim.save(tmp_path / "c.ck")
    sim.step(10)
    sim.save(tmp_path / "c.ck")
    assert colonysim.Simulation.load(tmp_path / "c.ck").tick == 10
    assert [p.name for p in tmp_path.iterdir()] == ["c.ck"]


def _bad_files(tmp_path):
    """(name, bytes or None for a directory) of files no colony run can go on from."""
    sim = colonysim.Simulation(seed=3)
    sim.step(50)
    sim.save(tmp_path / "good.ck")
    good = (tmp_path / "good.ck").read_bytes()
    forage = colonysim.Forage(30, seed=1)
    forage.step(3)
    forage.save(tmp_path / "forage.ck")
    program, version, state = decode_checkpoint(good)
    flipped = bytearray(good)
    flipped[len(good) // 2] ^= 0x40
    return {
        "text": b"500 500 1200\n",
        "empty": b"",
        "cut short": good[: len(good) // 2],
        "one byte changed": bytes(flipped),
        "more after it": good + b"\0",
        "forage's": (tmp_path / "forage.ck").read_bytes(),
        "state cut short": encode_checkpoint(program, version, state[:-9]),
        "state with more": encode_checkpoint(program, version, state + b"\0"),
        "another format": good[:8] + b"\x02\0\0\0" + good[12:],
        "a directory": None,
    }


def test_a_file_that_is_no_checkpoint_of_a_colony_run(tmp_path):
    for name, data in _bad_files(tmp_path).items():
        path = tmp_path / f"{name}.ck"
        if data is None:
            path.mkdir()
        else:
            path.write_bytes(data)
        done = run_program("colony", "--resume", path, "--ticks", 100, check=False)
        with pytest.raises(colonysim.CheckpointError) as refused:
            colonysim.Simulation.load(path)
        expected = refusal(done)
        if name == "forage's":
            expected += " or colonyfix"  # the module goes on with either colony program
        assert (str(refused.value), refused.value.exit_code) == (expected, done.returncode), name
        assert done.returncode in (65, 66)
    missing = tmp_path / "none.ck"
    done = run_program("colony", "--resume", missing, "--ticks", 100, check=False)
    with pytest.raises(colonysim.CheckpointError) as refused:
        colonysim.Simulation.load(missing)
    assert (str(refused.value), refused.value.exit_code) == (refusal(done), 66)


def test_forage_refuses_a_colony_checkpoint_and_a_colony_state(tmp_path):
    sim = colonysim.Simulation(seed=3)
    sim.save(tmp_path / "colony.ck")
    _, version, state = decode_checkpoint((tmp_path / "colony.ck").read_bytes())
    (tmp_path / "posing.ck").write_bytes(encode_checkpoint("forage", version, state))
    for name in ("colony.ck", "posing.ck"):
        done = run_program("forage", "--resume", tmp_path / name, "--ticks", 5, check=False)
        with pytest.raises(colonysim.CheckpointError) as refused:
            colonysim.Forage.load(tmp_path / name)
        assert (str(refused.value), refused.value.exit_code) == (refusal(done), 65)
    assert ": damaged (no FRGE section where it belongs" in str(refused.value)
