"""colonysim.ensemble against --runs: the same rows, row for row, each run the run of its seed
alone."""

import numpy as np
import pandas as pd
import pytest

import colonysim
from conftest import refusal, run_program

# The parameters lead every ensemble's and scan's rows, in the parameter file's order.
NAMES = ["BugLifeSpan", "CubLifeSpan", "SlaveLifeSpan", "HunterLifeSpan", "SlaveMatureAge",
         "HunterMatureAge", "SlaveGestation", "HunterGestation", "SlaveLitter", "HunterLitter",
         "HunterSightRange"]


def as_written(frame):
    """The rows of a summary frame as the CSV lines of --runs, without the wall times."""
    return [",".join("" if pd.isna(v) else str(v) if isinstance(v, str) else str(int(v))
                     for v in row)
            for row in frame.drop(columns=["wall_s"] + NAMES).itertuples(index=False)]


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
    assert list(frame.columns[:len(NAMES)]) == NAMES
    assert ",".join(frame.columns[len(NAMES):]) == header
    assert as_written(frame) == without_wall_time(header, rows)
    shipped = colonysim.Simulation(program).params
    expected = dict(shipped, **(params or {}))
    assert frame[NAMES].drop_duplicates().to_dict("records") == [expected]
    assert frame.attrs == {"program": program, "version": colonysim.__version__, "ticks": ticks,
                           "heap_kib": heap_kib or 768, "parameters": expected}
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
        row = summary[summary.seed == seed].drop(columns=NAMES).iloc[0].to_dict()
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


def test_a_scan_is_the_ensemble_of_each_point():
    points = pd.DataFrame({"HunterLifeSpan": [300, 2000, 600], "SlaveLitter": [5, 9, 20]},
                          index=["short", "long", "shipped"])
    seeds = [4, 2]
    summary, stats = colonysim.scan(points, seeds, 250, jobs=3, stats=True)
    assert summary.point.tolist() == ["short", "short", "long", "long", "shipped", "shipped"]
    assert summary.seed.tolist() == seeds * 3
    assert list(summary.columns[:1 + len(NAMES)]) == ["point"] + NAMES
    assert list(stats.columns[:3]) == ["point", "seed", "tick"] and len(stats) == 6 * 250
    assert summary.attrs["points"] == 3 and summary.attrs["seeds"] == seeds
    for label, point in points.iterrows():
        alone, alone_stats = colonysim.ensemble(seeds, 250, params=point.to_dict(), stats=True)
        rows = summary[summary.point == label].drop(columns=["point", "wall_s"])
        pd.testing.assert_frame_equal(rows.reset_index(drop=True), alone.drop(columns="wall_s"))
        rows = stats[stats.point == label].drop(columns="point").reset_index(drop=True)
        pd.testing.assert_frame_equal(rows, alone_stats)


def test_a_scan_takes_a_points_table_or_dicts():
    # A design's points table labels its points in a "point" column.
    table = pd.DataFrame({"point": [7, 3], "HunterSightRange": [10, 60]})
    by_table = colonysim.scan(table, [1], 100)
    assert by_table.point.tolist() == [7, 3] and by_table.HunterSightRange.tolist() == [10, 60]
    by_dicts = colonysim.scan([{"HunterSightRange": 10}, {"HunterSightRange": 60}], [1], 100)
    assert by_dicts.point.tolist() == [0, 1]
    pd.testing.assert_frame_equal(by_table.drop(columns=["point", "wall_s"]),
                                  by_dicts.drop(columns=["point", "wall_s"]))
    assert len(colonysim.scan([], [1, 2], 10)) == 0


@pytest.mark.parametrize("call,error,words", [
    (lambda: colonysim.scan({"HunterSightRange": 10}, [1], 5), TypeError, "points: a DataFrame"),
    (lambda: colonysim.scan("abc", [1], 5), TypeError, "points: a DataFrame"),
    (lambda: colonysim.scan(pd.DataFrame({"Speed": [1]}), [1], 5), ValueError,
     "no parameter is named 'Speed'"),
    (lambda: colonysim.scan([{}], [1], 5, program="colonyfix"), ValueError, "--params"),
    (lambda: colonysim.ensemble([1], 5, stats="yes"),  # type: ignore[call-overload]
     TypeError, "stats: a bool is needed"),
    (lambda: colonysim.scan([{}], [1], 5, stats=1),  # type: ignore[call-overload]
     TypeError, "stats: a bool is needed"),
])
def test_a_scan_refuses(call, error, words):
    with pytest.raises(error) as refused:
        call()
    assert words in str(refused.value)


def test_a_failing_run_keeps_the_finished_rows_in_its_error():
    with pytest.raises(colonysim.HeapOverflow) as overflow:
        colonysim.scan([{}, {"SlaveLitter": 2}], [1, 2], 5, heap_kib=4)
    assert str(overflow.value).startswith("point 0, seed 1: ")
    assert len(overflow.value.result) == 0 and "hunters" in overflow.value.result.columns
