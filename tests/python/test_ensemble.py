"""colonysim.ensemble against --runs: the same rows, row for row, each run the run of its seed
alone."""

import numpy as np
import pandas as pd
import pytest

import colonysim
from conftest import refusal, run_program


def as_written(frame):
    """The rows of a summary frame as the CSV lines of --runs, without the wall times."""
    return [",".join("" if pd.isna(v) else str(v) if isinstance(v, str) else str(int(v))
                     for v in row)
            for row in frame.drop(columns="wall_s").itertuples(index=False)]


def without_wall_time(header, rows):
    """The CSV lines of --runs without their wall times."""
    at = header.split(",").index("wall_s")
    return [",".join(f for i, f in enumerate(r.split(",")) if i != at) for r in rows]


# (program, first seed, runs, ticks, params, heap_kib, jobs)
ENSEMBLES = [
    ("colonyfix", 1, 12, 600, None, None, 4),
    ("colony", 20, 6, 900, {"HunterLifeSpan": 2000, "SlaveLitter": 9}, 512, 2),
]


@pytest.mark.parametrize("program,first,runs,ticks,params,heap_kib,jobs", ENSEMBLES)
def test_the_rows_of_runs(params_file, program, first, runs, ticks, params, heap_kib, jobs):
    args = ["--runs", runs, "--seed", first, "--ticks", ticks, "--jobs", jobs]
    if params is not None:
        args += ["--params", params_file(params)]
    if heap_kib is not None:
        args += ["--heap-kib", heap_kib]
    done = run_program(program, *args)
    header, *rows = done.stdout.splitlines()

    frame = colonysim.ensemble(range(first, first + runs), ticks, program, params=params,
                               heap_kib=heap_kib, jobs=jobs)
    assert ",".join(frame.columns) == header
    assert as_written(frame) == without_wall_time(header, rows)
    assert (frame.wall_s >= 0).all() and frame.wall_s.dtype == np.float64
    died_out = [c for c in frame.columns if c.endswith("_died_out")]
    assert {str(frame[c].dtype) for c in died_out} == {"Int64"}
    assert set(frame.drop(columns=died_out + ["end", "wall_s"]).dtypes) == {np.dtype("int64")}
    shown = frame[died_out].notna().to_numpy()
    assert shown.any() and not shown.all(), "died-out ticks both given and missing"


def test_stats_are_each_seeds_run_alone():
    summary, stats = colonysim.ensemble([5, 3, 4], 300, "colonyfix", stats=True, jobs=3)
    assert summary.seed.tolist() == [5, 3, 4]
    assert list(stats.columns[:2]) == ["seed", "tick"]
    assert stats.seed.tolist() == [5] * 300 + [3] * 300 + [4] * 300
    for seed in (5, 3, 4):
        alone = colonysim.Simulation("colonyfix", seed=seed)
        alone.step(300)
        rows = stats[stats.seed == seed].drop(columns="seed").set_index("tick")
        pd.testing.assert_frame_equal(rows, alone.stats())
        row = summary[summary.seed == seed].iloc[0].to_dict()
        assert row.pop("end") == "ticks" and row.pop("wall_s") >= 0
        assert row == {k: (pd.NA if v is None else v) for k, v in alone.summary().items()}


def test_the_same_on_one_thread_as_on_many():
    one = colonysim.ensemble(range(1, 9), 400, jobs=1)
    many = colonysim.ensemble(range(1, 9), 400, jobs=8)
    pd.testing.assert_frame_equal(one.drop(columns="wall_s"), many.drop(columns="wall_s"))


def test_no_seeds_no_rows():
    frame = colonysim.ensemble([], 10)
    assert len(frame) == 0 and list(frame.columns[-2:]) == ["end", "wall_s"]
    summary, stats = colonysim.ensemble(iter(()), 10, stats=True)
    assert len(summary) == len(stats) == 0 and stats.columns[0] == "seed"


def test_a_seed_past_int64_keeps_its_value():
    frame = colonysim.ensemble([2**64 - 1], 2)
    assert frame.seed.dtype == np.uint64 and int(frame.seed[0]) == 2**64 - 1


def test_a_heap_too_small_names_the_seed():
    done = run_program("colony", "--runs", 3, "--seed", 7, "--ticks", 5, "--heap-kib", 4,
                       check=False)
    first_failure = done.stderr.splitlines()[0]
    with pytest.raises(colonysim.HeapOverflow) as overflow:
        colonysim.ensemble([7, 8, 9], 5, heap_kib=4)
    assert "colony: " + str(overflow.value) == first_failure
    assert overflow.value.exit_code == done.returncode == 203


@pytest.mark.parametrize("args,line", [
    (dict(seeds=[1], ticks=0), ["--runs", "1", "--ticks", "0"]),
    (dict(seeds=[1], ticks=5, jobs=0), ["--runs", "1", "--ticks", "5", "--jobs", "0"]),
    (dict(seeds=[1], ticks=5, jobs=1025), ["--runs", "1", "--ticks", "5", "--jobs", "1025"]),
    (dict(seeds=[-1], ticks=5), ["--runs", "1", "--ticks", "5", "--seed", "-1"]),
    (dict(seeds=[1], ticks=5, heap_kib=0), ["--runs", "1", "--ticks", "5", "--heap-kib", "0"]),
])
def test_values_the_program_refuses(args, line):
    done = run_program("colony", *line, check=False)
    with pytest.raises(ValueError) as refused:
        colonysim.ensemble(**args)
    assert (str(refused.value), done.returncode) == (refusal(done), 64)


@pytest.mark.parametrize("args,words", [
    (dict(seeds=60, ticks=5), "seeds: an iterable of integers is needed, not int"),
    (dict(seeds="123", ticks=5), "seeds: an iterable of integers is needed, not str"),
    (dict(seeds=[1, 2.0], ticks=5), "seeds: an integer is needed, not float"),
    (dict(seeds=[1], ticks="5"), "ticks: an integer is needed, not str"),
    (dict(seeds=[1], ticks=5, program="ant"), 'program: "colony" or "colonyfix"'),
])
def test_arguments_of_the_wrong_kind(args, words):
    with pytest.raises((TypeError, ValueError)) as refused:
        colonysim.ensemble(**args)
    assert words in str(refused.value)
    assert isinstance(refused.value, ValueError if "program" in args else TypeError)
