"""colonysim.Simulation against the colony programs: the same statistics, summary, screen and
picture for the same seed, parameters and heap, and the programs' refusals."""

import numpy as np
import pandas as pd
import pytest

import colonysim
from conftest import attrs_of, read_png_indices, read_stats, refusal, run_program, summary_rows

# (program, seed, ticks, params, heap_kib): the shipped run; longer-lived hunters; values the
# parameter file reader keeps the low 16 bits of, on a heap small enough to skip creations;
# colonyfix on a larger heap.
RUNS = [
    ("colony", 2, 1500, None, None),
    ("colony", 3, 1200, {"HunterLifeSpan": 2000}, None),
    ("colony", 5, 900, [500, 500, 1200, 600, 75, 150, 200, 100, 70000, 3, -2147483648], 96),
    ("colonyfix", 4, 1500, None, 1024),
]


@pytest.mark.parametrize("program,seed,ticks,params,heap_kib", RUNS)
def test_a_run_gives_what_its_program_gives(tmp_path, params_file, program, seed, ticks, params,
                                            heap_kib):
    args = ["--seed", seed, "--ticks", ticks, "--summary", "--stats", tmp_path / "run.csv",
            "--snapshot", tmp_path / "end.png"]
    if params is not None:
        args += ["--params", params_file(params)]
    if heap_kib is not None:
        args += ["--heap-kib", heap_kib]
    done = run_program(program, *args, stdin=b"")

    sim = colonysim.Simulation(program, seed=seed, params=params, heap_kib=heap_kib)
    sim.step(ticks)
    expected, notes = read_stats(tmp_path / "run.csv")
    stats = sim.stats()
    pd.testing.assert_frame_equal(stats, expected)
    assert stats.index.name == "tick" and stats.low_memory.dtype == np.bool_
    assert set(stats.drop(columns="low_memory").dtypes) == {np.dtype("int64")}
    assert stats.attrs == attrs_of(notes)
    assert sim.summary() == summary_rows(done.stdout)[0]
    assert sim.counts() == {"tick": expected.index[-1], **expected.iloc[-1].to_dict()}
    assert type(sim.counts()["low_memory"]) is bool
    assert np.array_equal(sim.screen(), read_png_indices(tmp_path / "end.png"))
    # The same picture as the program's; the program's also names its own run in text chunks.
    sim.to_png(tmp_path / "again.png")
    assert np.array_equal(read_png_indices(tmp_path / "again.png"),
                          read_png_indices(tmp_path / "end.png"))
    if heap_kib == 96:
        assert stats.skipped_creations.iloc[-1] > 0, "the small heap never filled"


def test_the_start_and_what_is_read_back():
    sim = colonysim.Simulation(seed=7)
    assert (sim.tick, sim.seed, sim.program, sim.heap_kib) == (0, 7, "colony", 768)
    assert sim.counts()["tick"] == 0 and sim.counts()["created"] == 120
    empty = sim.stats()
    assert len(empty) == 0 and [empty.index.name, *empty.columns] == list(sim.counts())
    assert set(empty.drop(columns="low_memory").dtypes) == {np.dtype("int64")}
    assert empty.low_memory.dtype == np.bool_
    screen = sim.screen()
    assert screen.shape == (480, 640) and screen.dtype == np.uint8
    screen[:] = 0  # a copy: the run's screen is not changed
    assert sim.screen().any()
    sim.step(0)
    assert sim.tick == 0
    sim.step()
    sim.step(4)
    assert sim.tick == 5 and sim.stats().index.tolist() == [1, 2, 3, 4, 5]
    assert sim.stats().loc[3].created == sim.stats().iloc[2].created
    assert "seed 7, tick 5" in repr(sim)


def test_a_seed_drawn_from_the_clock_repeats_the_run():
    drawn = colonysim.Simulation()
    drawn.step(200)
    again = colonysim.Simulation(seed=drawn.seed)
    again.step(200)
    pd.testing.assert_frame_equal(drawn.stats(), again.stats())


@pytest.mark.parametrize("given,kept", [(2**31 - 1, -1), (-2**31, 0), (70000, 4464), (-7, -7),
                                        (np.int64(300), 300)])
def test_parameters_are_taken_as_the_file_takes_them(given, kept):
    sim = colonysim.Simulation(params={"HunterSightRange": given})
    assert sim.params["HunterSightRange"] == kept
    assert sim.params["BugLifeSpan"] == 500


def test_parameters_by_name_and_whole_are_the_same_run():
    shipped = colonysim.Simulation(seed=1).params
    by_name = colonysim.Simulation(seed=1, params={"SlaveLitter": 12})
    whole = colonysim.Simulation(seed=1, params=[*list(shipped.values())[:8], 12, 3, 40])
    grid = pd.DataFrame({"SlaveLitter": [20, 12], "HunterLitter": [3, 3]})
    from_a_row = colonysim.Simulation(seed=1, params=grid.iloc[1])
    for sim in (by_name, whole, from_a_row):
        sim.step(400)
    assert by_name.params == whole.params == from_a_row.params
    pd.testing.assert_frame_equal(by_name.stats(), whole.stats())
    pd.testing.assert_frame_equal(by_name.stats(), from_a_row.stats())


def test_inspecting_every_point_finds_every_individual_once():
    sim = colonysim.Simulation(seed=2)
    sim.step(300)
    screen = sim.screen()
    colour = {"bug": 2, "cub": 3, "slave": 12, "hunter": 15}
    found = {kind: 0 for kind in colour}
    fields = {"kind", "id", "age", "life_span", "mature_age", "gestation_count", "gestation",
              "mated", "fed", "target", "home"}
    shown = 0
    for y, x in np.ndindex(screen.shape):
        here = sim.inspect(x, y)
        for individual in here:
            assert set(individual) == fields
            assert (individual["home"] is not None) == (individual["kind"] == "bug")
            found[individual["kind"]] += 1
        shown += any(colour[i["kind"]] == screen[y, x] for i in here)
    counts = sim.counts()
    assert found == {kind: counts[kind + "s"] for kind in colour}
    assert shown > 0.9 * counts["total_alive"]
    assert sim.inspect(0, 0) == []
    # Off the screen is refused, as --inspect refuses it.
    for x, y in [(-1, 0), (-1, 5), (640, 0), (0, 480), (10**30, 0)]:
        with pytest.raises(ValueError,
                           match="not a point with x from 0 to 639 and y from 0 to 479"):
            sim.inspect(x, y)


def _program_refusal(program, *args):
    done = run_program(program, *args, stdin=b"", check=False)
    assert done.returncode != 0
    return done.returncode, refusal(done)


# (what the module is given, the command line that gives the program the same value).
REFUSED_VALUES = [
    (dict(seed=-1), ["--seed", "-1"]),
    (dict(seed=2**64), ["--seed", str(2**64)]),
    (dict(heap_kib=0), ["--heap-kib", "0"]),
    (dict(heap_kib=65537), ["--heap-kib", "65537"]),
    (dict(program="colonyfix", params={"BugLifeSpan": 1}), ["--params", "x.dat"]),
]


@pytest.mark.parametrize("given,line", REFUSED_VALUES)
def test_a_value_the_program_refuses_is_a_value_error_in_its_words(given, line):
    code, message = _program_refusal(given.get("program", "colony"), *line, "--ticks", "1")
    assert code == 64
    with pytest.raises(ValueError) as refused:
        colonysim.Simulation(**given)
    assert str(refused.value) == message


def test_a_parameter_the_file_reader_refuses_is_refused_alike(params_file):
    path = params_file({"HunterLitter": 2**31})
    code, message = _program_refusal("colony", "--params", path, "--ticks", "1")
    assert code == 106 and message.endswith(": invalid numeric format (run-time error 106)")
    with pytest.raises(ValueError) as refused:
        colonysim.Simulation(params={"HunterLitter": 2**31})
    assert str(refused.value) == \
        "parameter HunterLitter=2147483648: invalid numeric format (run-time error 106)"
    assert refused.value.exit_code == 106


def test_a_heap_too_small_to_start_is_the_heap_report():
    code, message = _program_refusal("colony", "--heap-kib", "4", "--ticks", "1")
    with pytest.raises(colonysim.HeapOverflow) as overflow:
        colonysim.Simulation(heap_kib=4)
    assert (overflow.value.exit_code, str(overflow.value)) == (code, message) == \
        (203, "Runtime error 203: heap overflow")
    assert isinstance(overflow.value, RuntimeError)


@pytest.mark.parametrize("call,error,words", [
    (lambda: colonysim.Simulation("ants"),  # type: ignore[arg-type]
     ValueError, 'program: "colony" or "colonyfix"'),
    (lambda: colonysim.Simulation(1),  # type: ignore[arg-type]
     TypeError, "program: a str is needed, not int"),
    (lambda: colonysim.Simulation(seed=1.5),  # type: ignore[arg-type]
     TypeError, "seed: an integer is needed, not float"),
    (lambda: colonysim.Simulation(seed="2"),  # type: ignore[arg-type]
     TypeError, "seed: an integer is needed, not str"),
    (lambda: colonysim.Simulation(seed=True), TypeError, "seed: an integer is needed, not bool"),
    (lambda: colonysim.Simulation(heap_kib=[1]),  # type: ignore[arg-type]
     TypeError, "heap_kib: an integer is needed"),
    (lambda: colonysim.Simulation(params={"Nope": 1}), ValueError, "no parameter is named 'Nope'"),
    (lambda: colonysim.Simulation(params={1: 1}),  # type: ignore[dict-item]
     TypeError, "params: the names are str"),
    (lambda: colonysim.Simulation(params={"BugLifeSpan": 1.0}),  # type: ignore[dict-item]
     TypeError,
     "BugLifeSpan: an integer is needed, not float"),
    (lambda: colonysim.Simulation(params=[1, 2, 3]), ValueError,
     "eleven values are needed, in the parameter file's order, not 3"),
    (lambda: colonysim.Simulation(params="500 500"),  # type: ignore[arg-type]
     TypeError, "params: a dict of parameters"),
    (lambda: colonysim.Simulation(params=7),  # type: ignore[arg-type]
     TypeError, "params: a dict of parameters"),
    (lambda: colonysim.Simulation().step(-1), ValueError, "n: a whole number of ticks from 0"),
    (lambda: colonysim.Simulation().step(2**63), ValueError, "n: a whole number of ticks from 0"),
    # A count that could never finish is a mistake, not a run.
    (lambda: colonysim.Simulation().step(2**62 + 1), ValueError, "(a count that can finish)"),
    (lambda: colonysim.Simulation().step(2**63 - 1), ValueError, "(a count that can finish)"),
    (lambda: colonysim.Simulation().step(1.0),  # type: ignore[arg-type]
     TypeError, "n: an integer is needed, not float"),
    (lambda: colonysim.Simulation().inspect("1", 2),  # type: ignore[arg-type]
     TypeError, "x: an integer is needed"),
    (lambda: colonysim.Simulation().to_png(3),  # type: ignore[arg-type]
     TypeError, "expected str, bytes or os.PathLike"),
    (lambda: colonysim.Simulation().to_png("a\0b.png"), ValueError, "no NUL character"),
    (lambda: colonysim.Simulation().to_png("/no/such/dir/x.png"), OSError,
     "/no/such/dir/x.png"),
    (lambda: colonysim.Simulation().save("/no/such/dir/x.ck"), OSError, "/no/such/dir/x.ck"),
])
def test_bad_arguments(call, error, words):
    with pytest.raises(error) as refused:
        call()
    assert words in str(refused.value)


def test_a_picture_that_cannot_be_written_leaves_the_old_one(tmp_path):
    sim = colonysim.Simulation(seed=1)
    target = tmp_path / "end.png"
    target.mkdir()
    with pytest.raises(OSError):
        sim.to_png(target)
    assert target.is_dir()
    sim.to_png(str(tmp_path / "ok.png").encode())
    assert (tmp_path / "ok.png").stat().st_size > 0
