"""The command line of tools/sweep: a sweep, and the commands merge, design, analyze, heatmap,
and the engines' run and task. Each command takes its arguments and returns its exit code;
failures are SweepErrors, said in one line by the tool's top level."""

from __future__ import annotations

import argparse
import csv
import json
import math
import os
import re
import signal
import socket
import sys
import textwrap
from dataclasses import dataclass
from pathlib import Path
from typing import Any, NoReturn, Optional, Sequence

from . import analysis, crate, definition, designs, engines, plots, provenance, runs, series
from .analysis import Observation
from .common import (DATA_EXIT, FAILED_EXIT, HEAP, NAMES, PROGRAM, USAGE_EXIT, SweepError,
                     fail, read_text, write_atomically)
from .definition import Definition, Program, SweepRequest
from .designs import Design, DesignRequest, Point
from .runs import RunKey, RunPaths, Sweep

DESCRIPTION = """\
Parameter sweeps of the colony programs: points of their eleven parameters (and of the heap and
the program), each run with the same seeds S..S+R-1; every run's summary row, after its point,
goes into DIR/sweep.csv.

  tools/sweep [options] DIR       run a sweep in DIR; run again, it runs only what is missing
  tools/sweep merge DIR           merge DIR/sweep.csv from the runs done so far, say what is
                                  missing
  tools/sweep design --design D --range Name=LO:HI ... [--samples N] [--design-seed S]
                                  the design's points as CSV on stdout, nothing run
  tools/sweep analyze DIR --output COLUMN [--plot FILE]
  tools/sweep analyze --points FILE --output COLUMN [--plot FILE]
                                  Sobol indices or Morris effects of a summary column
  tools/sweep heatmap DIR --output COLUMN [--x NAME --y NAME] [--plot FILE]
                                  a column's median over two axes, per cell

Designs (--design): grid (default) takes values, "--set Name=v1,v2,..." or a grid file of
"Name = v1, v2, ..." lines ('#' starts a comment); lhs (a Latin hypercube of --samples N
points), sobol (Saltelli's N(k+2) points for k parameters, N a power of two) and morris
(--trajectories R of k+1 points on --levels L) take "--range Name=LO:HI" (whole numbers) for
each varied parameter. Names:
""" + textwrap.fill(" ".join(NAMES) + f" and {HEAP}", 96, initial_indent="  ",
                    subsequent_indent="  ") + f"""
The grid also takes {PROGRAM} (colony, colonyfix or paths); --heap-kib and --program with
several values are axes of the grid. colonyfix has fixed parameters: heaps and seeds only.

A sweep run again into the same directory keeps the runs that are done and runs the others,
going on from the checkpoints of runs that a signal stopped; another sweep there is refused
(--fresh replaces it). Runs go seed-major: the first seed of every point, then the second, ...
DIR: sweep.json (the definition), points.csv, points/pNNNN.dat (parameter files), runs/ (a
row each run done), work/ (checkpoints), logs/ (stderr of failed runs), sweep.csv. With
--sshloginfile or on Slurm every machine must see the program, this tool and DIR at the same
paths (a shared file system), and /usr/bin/python3.
Exit codes: 0 done (or submitted), 64 bad input, 65 a table that cannot be analysed, 69 an
engine, gnuplot or scipy missing, 74 a file of the sweep that cannot be written, 1 runs failed
or are missing, 130/143 stopped by a signal."""


def positive_int(text: str) -> int:
    if not re.fullmatch(r"[0-9]+", text) or int(text) < 1:
        raise argparse.ArgumentTypeError(f"not a whole number of at least 1: {text!r}")
    return int(text)


def tick_count(text: str) -> int:
    # The programs count ticks in 63 bits; a sweep of more would see every run refused.
    if not re.fullmatch(r"[0-9]+", text) or not 1 <= int(text) < 2**63:
        raise argparse.ArgumentTypeError(f"not a whole number from 1 to {2**63 - 1}: {text!r}")
    return int(text)


def seed_value(text: str) -> int:
    if not re.fullmatch(r"[0-9]+", text) or int(text) >= 2**64:
        raise argparse.ArgumentTypeError(f"not a whole number from 0 to {2**64 - 1}: {text!r}")
    return int(text)


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        # One line, as the programs say it.
        fail(USAGE_EXIT, f"{message} (tools/sweep --help)")


def design_options(p: argparse.ArgumentParser) -> None:
    p.add_argument("--design", choices=designs.DESIGNS, default="grid",
                   help="how the points are chosen (default grid)")
    p.add_argument("--grid", metavar="FILE", help="grid: a grid file (see above)")
    p.add_argument("--set", metavar="Name=v1,v2,...", action="append", default=[],
                   help="grid: a parameter and its values; repeatable, with or instead of --grid")
    p.add_argument("--range", metavar="Name=LO:HI", action="append", default=[],
                   help="lhs, sobol, morris: a varied parameter and its range; repeatable")
    p.add_argument("--samples", metavar="N", type=positive_int,
                   help="lhs: N points; sobol: N, a power of two (N(k+2) points)")
    p.add_argument("--scrambles", metavar="S", type=positive_int,
                   help="sobol: A and B made of S independent scrambles of N/S rows, a power "
                        f"of two (default {designs.DEFAULT_SCRAMBLES}; 1 below N = 64; 1: "
                        "one scramble, intervals by bootstrap)")
    p.add_argument("--trajectories", metavar="R", type=positive_int,
                   help=f"morris: R trajectories (default {designs.DEFAULT_TRAJECTORIES})")
    p.add_argument("--levels", metavar="L", type=positive_int,
                   help=f"morris: L levels, even (default {designs.DEFAULT_LEVELS})")
    p.add_argument("--pool", metavar="P", type=positive_int,
                   help="morris: draw P trajectories and take the R of them that lie farthest "
                        "apart (distinct ones only; Campolongo et al. 2007)")
    p.add_argument("--second-order", action="store_true",
                   help="sobol: also the k blocks B with one column from A, N(2k+2) points, "
                        "for the second-order indices (analyze --second-order)")
    p.add_argument("--design-seed", metavar="S", type=seed_value,
                   help="the seed of the design's draws (default: drawn, and recorded; a sweep "
                        "run again into its directory keeps its own)")


def sweep_options(argv: Sequence[str]) -> argparse.Namespace:
    p = Parser(prog="tools/sweep", description=DESCRIPTION,
               formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("dir", metavar="DIR", help="the sweep's directory")
    design_options(p)
    p.add_argument("--base", metavar="FILE",
                   help="the values of the parameters not varied (default: the shipped file)")
    p.add_argument("--runs", metavar="R", type=positive_int, default=1,
                   help="runs per point (default 1)")
    p.add_argument("--seed", metavar="S", type=seed_value, default=1,
                   help="the first seed; the runs of every point have seeds S..S+R-1 (default 1)")
    p.add_argument("--ticks", metavar="N", type=tick_count, default=2000,
                   help="ticks of each run (default 2000)")
    p.add_argument("--heap-kib", metavar="N[,N...]",
                   help="the heap of each run, or several (an axis of the grid)")
    p.add_argument("--program", metavar="P[,P...]",
                   help="colony (default), colonyfix (this tree's build) or a path; several are "
                        "an axis of the grid")
    p.add_argument("--checkpoint-every", metavar="N", type=positive_int,
                   help="each run also checkpoints every N ticks (a run killed outright goes on "
                        "from there)")
    p.add_argument("--keep-stats", action="store_true",
                   help="keep each run's statistics file, compressed, in DIR/stats (for "
                        "--output COL@T, mean(COL), ... and --over-time); once asked, the "
                        "sweep keeps them when run again")
    p.add_argument("--fresh", action="store_true",
                   help="replace the sweep in DIR instead of going on with it")
    p.add_argument("--engine", choices=["parallel", "slurm"], default="parallel",
                   help="GNU parallel (default) or a Slurm job array")
    p.add_argument("--jobs", metavar="J", type=positive_int,
                   help="parallel: runs at once on each machine (default: its cores); "
                        "slurm: cores of each array task, its runs at once (default 1)")
    p.add_argument("--sshloginfile", metavar="FILE",
                   help="parallel: the machines, in GNU parallel's format (':' is this one)")
    p.add_argument("--partition", metavar="P", help="slurm: the partition")
    p.add_argument("--tasks", metavar="T", type=positive_int,
                   help=f"slurm: array tasks (default one a point, at most {engines.MAX_TASKS})")
    p.add_argument("--sbatch", metavar="ARG", action="append",
                   help="slurm: one more argument for sbatch, e.g. --sbatch=--time=2:00:00; "
                        "repeatable")
    p.add_argument("--wait", action="store_true",
                   help="slurm: return when the runs are done, not once the array is queued")
    o = p.parse_args(argv)
    if o.engine != "parallel" and o.sshloginfile:
        p.error("--sshloginfile: only with --engine parallel")
    if o.engine != "slurm" and (o.partition or o.sbatch or o.wait or o.tasks):
        p.error("--partition, --tasks, --sbatch and --wait: only with --engine slurm")
    if o.seed + o.runs - 1 >= 2**64:
        p.error(f"--seed {o.seed} with --runs {o.runs} passes {2**64 - 1}")
    return o


def sweep_request(o: argparse.Namespace) -> SweepRequest:
    return SweepRequest(DesignRequest.from_options(o), o.program, o.heap_kib, o.base, o.ticks,
                        o.seed, o.runs)


def sweep_command(argv: Sequence[str]) -> int:
    o = sweep_options(argv)
    directory = Path(os.path.abspath(o.dir))
    if any(c in str(directory) for c in "\t\n\r"):
        fail(USAGE_EXIT, f"{o.dir!r}: a tab or a line break in the directory's path")
    if o.sshloginfile and not os.path.isfile(o.sshloginfile):
        fail(USAGE_EXIT, f"--sshloginfile {o.sshloginfile}: no such file")
    state, stored = runs.directory_state(directory, o.fresh)
    wanted, programs = definition.build(
        sweep_request(o), stored.definition if stored is not None and not o.fresh else None)
    if state == "old" and not o.fresh:
        runs.read_sweep(directory)  # says why
    if state == "ours" and stored is not None and not o.fresh:
        differs = stored.definition.difference(wanted)
        if differs:
            fail(USAGE_EXIT, f"{directory} holds another sweep ({differs}); --fresh replaces it")
    queued = " ".join(engines.queued_jobs(directory)) if state == "ours" else ""
    if queued:
        fail(USAGE_EXIT, f"{directory}: Slurm job {queued} of its sweep is still queued or "
                         f"running (wait for it, or scancel {queued})")
    directory.mkdir(parents=True, exist_ok=True)
    with runs.Lock(directory):
        return start(o, list(argv), directory, state, stored, wanted, programs)


def check_binaries(directory: Path, stored: Sweep, programs: dict[str, Program]) -> None:
    """A sweep's runs are of one build: runs kept from another binary are not mixed with new
    ones. Before binaries were recorded, a changed --version is noted."""
    if not runs.done_runs(directory, stored) and not any(
            RunPaths.of(directory, *r).checkpoint.exists() for r in stored.all_runs()):
        return
    for label, program in programs.items():
        before = stored.binaries.get(label)
        if before is not None and before != program.sha256:
            fail(USAGE_EXIT, f"{directory}: its runs were made by {label} of SHA-256 "
                             f"{before[:16]}..., {program.path} is now {program.sha256[:16]}... "
                             "(--fresh runs the sweep again with it)")
        if before is None and stored.versions.get(label) != program.version:
            print(f"sweep: note: {label} is now {program.version!r}, the runs kept were made by "
                  f"{stored.versions.get(label)!r}", file=sys.stderr)


def start(o: argparse.Namespace, argv: list[str], directory: Path, state: str,
          stored: Optional[Sweep], wanted: Definition, programs: dict[str, Program]) -> int:
    """The sweep in its directory, which no other tool has now: its files, then its runs."""
    if state != "new" and (o.fresh or state == "old"):
        runs.remove_own(directory)
        stored = None
    if stored is not None:
        check_binaries(directory, stored, programs)
    sweep = Sweep(wanted, {label: p.kind for label, p in programs.items()},
                  {label: p.version for label, p in programs.items()},
                  {label: p.sha256 for label, p in programs.items()}, o.checkpoint_every,
                  o.keep_stats or bool(stored and stored.keep_stats),
                  stored.created if stored and stored.created else runs.now(),
                  socket.gethostname(), ["tools/sweep"] + argv)
    # sweep.json first: a directory with anything of the tool's in it is one it knows.
    write_atomically(directory / "sweep.json", json.dumps(sweep.to_json(), indent=1) + "\n")
    for place in ("runs", "work", "logs"):
        (directory / place).mkdir(exist_ok=True)
    write_atomically(directory / "points.csv", wanted.points_table())
    runs.write_point_files(directory, sweep)
    runs.clean_up(directory, sweep)

    every = sweep.all_runs()
    done = set(runs.done_runs(directory, sweep))
    todo = [r for r in every if r not in done]
    if done:
        going_on = sum(RunPaths.of(directory, p, s).checkpoint.exists() for p, s in todo)
        print(f"sweep: {directory}: {len(done)} of {len(every)} runs kept from before"
              + (f", {going_on} go on from their checkpoints" if going_on else ""),
              file=sys.stderr)
    if not todo:
        return report(directory, sweep, 0)
    if o.engine == "slurm":
        array = engines.submit_slurm(directory, todo, o.jobs, o.tasks, o.partition, o.sbatch)
        if not o.wait:
            print(f"sweep: job array {array} submitted ({len(todo)} runs); the last task merges "
                  f"{directory / 'sweep.csv'} (tools/sweep merge {directory} at any "
                  "time)", file=sys.stderr)
            return 0
        return report(directory, sweep, engines.wait_slurm(array))
    return report(directory, sweep,
                  engines.run_parallel(directory, sweep, todo, o.jobs, o.sshloginfile))


def report(directory: Path, sweep: Sweep, stopped: int) -> int:
    """The table of what is done, and one line on what is not: the tool's exit code."""
    path, done, missing = runs.merge(directory, sweep,
                                     provenance.table_head(directory, sweep, "merge"))
    crate.write_crate(directory, sweep)
    total = done + len(missing)
    failed = [r for r in missing if RunPaths.of(directory, *r).log.exists()]
    held = [r for r in missing if RunPaths.of(directory, *r).checkpoint.exists()]
    if path:
        print(path)
    if stopped:
        print(f"sweep: stopped by {signal.Signals(stopped).name}: {done} of {total} runs done, "
              f"{len(held)} checkpointed; the same command goes on from there", file=sys.stderr)
        return 128 + stopped
    if failed:
        logs = ", ".join(str(RunPaths.of(directory, *r).log) for r in failed[:3])
        print(f"sweep: {len(failed)} runs failed: {runs.describe(failed, 3)} (their stderr: "
              f"{logs}{', ...' if len(failed) > 3 else ''})", file=sys.stderr)
    rest = [r for r in missing if r not in failed]
    if rest:
        print(f"sweep: {len(missing)} of {total} runs missing: {runs.describe(rest)}"
              + (f" ({done} merged into {path})" if path else "")
              + (f"; {len(held)} go on from their checkpoints when the sweep is run again"
                 if held else ""), file=sys.stderr)
    return FAILED_EXIT if missing else 0


def merge_command(argv: Sequence[str]) -> int:
    if len(argv) != 1:
        fail(USAGE_EXIT, "usage: tools/sweep merge DIR")
    directory = Path(os.path.abspath(argv[0]))
    return report(directory, runs.require_sweep(directory), 0)


def design_command(argv: Sequence[str]) -> int:
    p = Parser(prog="tools/sweep design",
               description="The points of a design as CSV on stdout, after '#' lines naming it.")
    design_options(p)
    o = p.parse_args(argv)
    request = DesignRequest.from_options(o)
    if request.kind == "grid":
        if o.range or o.samples or o.trajectories or o.levels or o.design_seed is not None:
            fail(USAGE_EXIT, "--design grid takes --set and --grid only")
        axes = definition.grid_axes(request)
        names = list(axes)
        sys.stdout.write(designs.table(Design("grid").header_lines(names), names,
                                       designs.grid_points(axes)))
        return 0
    if o.set or o.grid:
        fail(USAGE_EXIT, f"--set and --grid: only with --design grid (--design {o.design} takes "
                         "--range Name=LO:HI)")
    ranges: dict[str, tuple[int, int]] = {}
    # Any names: a design may be of another model's inputs.
    for entry in o.range:
        designs.parse_range(entry, "--range", designs.any_name, ranges)
    design, points = designs.resolve(request, ranges)
    sys.stdout.write(designs.table(design.header_lines(), design.names, points))
    return 0


PointsFile = tuple[Design, list[str], list[Optional[Point]], list[Observation]]


def read_points_file(path: str) -> PointsFile:
    """A design's table with outputs: its design, the points' values and the runs of its rows
    (rows of one point are its replicates; a `seed` column pairs them across points)."""
    try:
        text = read_text(path)
    except OSError as e:
        fail(USAGE_EXIT, f"--points {path}: {e.strerror or e}")
    except UnicodeDecodeError:
        fail(DATA_EXIT, f"--points {path}: not UTF-8 text")
    lines = text.splitlines()
    design = designs.read_header([line for line in lines if line.startswith("#")], path)
    table = list(csv.reader(line for line in lines if line and not line.startswith("#")))
    if not table or "point" not in table[0]:
        fail(DATA_EXIT, f"{path}: no header with a 'point' column")
    header = table[0]
    names = design.names
    absent = [n for n in names if n not in header]
    if absent:
        fail(DATA_EXIT, f"{path}: no column for {', '.join(absent)} (its '# range' lines name it)")
    values: dict[int, Point] = {}
    found: list[Observation] = []
    for number, row in enumerate(table[1:], 2):
        if len(row) != len(header):
            fail(DATA_EXIT, f"{path}: row {number} has {len(row)} fields, the header "
                            f"{len(header)}")
        record = dict(zip(header, row))
        try:
            point = int(record["point"])
            at: Point = [int(record[n]) for n in names]
            seed = int(record["seed"]) if "seed" in record else None
        except ValueError:
            fail(DATA_EXIT, f"{path}: row {number}: the point, its seed and its parameters must "
                            "be whole numbers")
        if values.setdefault(point, at) != at:
            fail(DATA_EXIT, f"{path}: point {point} has two sets of parameter values")
        found.append(Observation(point, seed, record))
    count = max(values) + 1 if values else 0
    return design, names, [values.get(i) for i in range(count)], found


def with_reduction(directory: Path, sweep: Sweep, rows: dict[RunKey, dict[str, str]],
                   reduction: series.Reduction) -> None:
    """Each run's row given the reduction of its kept series, under the reduction's text."""
    for key, row in rows.items():
        kept = RunPaths.of(directory, *key).kept_stats
        if not kept.is_file():
            fail(DATA_EXIT, f"--output {reduction.text}: {runs.run_name(*key)} has no kept "
                            "statistics (run the sweep with --keep-stats)")
        ticks, values = series.read_column(kept, reduction.column)
        row[reduction.text] = repr(reduction.apply(ticks, values))


def analyze_options(argv: Sequence[str]) -> argparse.Namespace:
    p = Parser(prog="tools/sweep analyze",
               description="Sobol indices (sobol designs), Morris effects (morris designs) or "
                           "partial rank correlations (lhs designs) of one output column, as CSV "
                           "on stdout. " + (analysis.__doc__ or ""),
               formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("dir", metavar="DIR", nargs="?", help="a sweep's directory")
    p.add_argument("--points", metavar="FILE",
                   help="instead of DIR: a design's table (tools/sweep design) with the output "
                        "column added; rows of one point are its replicates")
    p.add_argument("--output", metavar="COLUMN", required=True,
                   help="a summary column (hunters_died_out, peak_slaves, created, ...) or, of "
                        "a sweep run with --keep-stats, a reduction of a per-tick column: COL@T, "
                        "mean(COL), max(COL), min(COL), last(COL), ticks_above(COL,V)")
    p.add_argument("--over-time", action="store_true",
                   help="of a sweep run with --keep-stats: the indices tick by tick of the "
                        "per-tick column --output (CSV tick,parameter,...)")
    p.add_argument("--second-order", action="store_true",
                   help="sobol designs made with --second-order: the table of S2 of every pair "
                        "(parameter_1,parameter_2,S2,S2_low,S2_high)")
    p.add_argument("--convergence", action="store_true",
                   help="sobol: the indices over growing prefixes of the design (the first "
                        "2^j rows of each scramble; CSV N,parameter,...), --plot over N")
    p.add_argument("--every", metavar="K", type=positive_int,
                   help="--over-time: every K-th tick (default: a hundredth of the run)")
    p.add_argument("--empty", metavar="ticks|drop|VALUE", default="ticks",
                   help="an empty output: counted as the run's ticks (default), left out, or "
                        "counted as VALUE")
    p.add_argument("--bootstrap", metavar="B", type=positive_int,
                   default=analysis.DEFAULT_BOOTSTRAP,
                   help=f"bootstrap resamples of the intervals (default "
                        f"{analysis.DEFAULT_BOOTSTRAP})")
    p.add_argument("--plot", metavar="FILE", help="also draw them (.png or .svg)")
    p.add_argument("--plot-kind", choices=["bars", "plane"], default="bars",
                   help="morris: bars of mu* and sigma (default), or the mu*-sigma plane with "
                        "mu*'s intervals")
    o = p.parse_args(argv)
    if (o.dir is None) == (o.points is None):
        p.error("give DIR or --points FILE")
    if o.every is not None and not o.over_time:
        p.error("--every: only with --over-time")
    return o


@dataclass
class Analysis:
    """One output analysed: the '#' lines, the CSV header and rows, and what the plots take."""

    notes: list[str]
    header: str
    lines: list[str]
    rows: list[tuple[float, ...]]


def analyze_output(design: Design, names: list[str], points: list[Optional[Point]],
                   found: list[Observation], output: str, empty: analysis.Empty,
                   resamples: int, source: str, second_order: bool = False) -> Analysis:
    kind = design.kind
    k, n = len(names), design.n
    expected = design.point_count()
    assert expected is not None
    table = analysis.replicates(found, expected, output, empty)
    notes = list(table.notes)
    skipped = analysis.skipped_note(found)
    if skipped:
        notes.append(skipped)
    out = [f"# {kind} design of {k} parameters, N = {n}: {expected} points, from {source}"]
    out += notes
    if kind == "sobol":
        assert n is not None
        result = analysis.sobol(table.values, n, k, design.scrambles, resamples,
                                design.seed or 0, design.second_order)
        noisy = math.isfinite(result.within)
        out += [f"# variance of the mean response {result.variance:.6g}"
                + (f"; within a point, from seed to seed, {result.within:.6g}" if noisy else ""),
                "# S1 by Saltelli et al. 2010, ST by Jansen 1999, of the mean response over the "
                "seeds: each product of two points' means less their replicates' covariance "
                "over their number, which takes the seeds' noise out without bias",
                f"# 95 % intervals: {result.method}"]
        if noisy:
            share, low, high = result.noise_share
            out.append(f"# noise_share {share:.4f} ({low:.4f}-{high:.4f}): the seed's share of "
                       "a run's variance, E[Var(y | x)] / Var(y); row seed below")
        if second_order:
            out.append("# second-order indices S2 of each pair (Saltelli 2002's scheme, the "
                       "closed index of the pair by Jansen's form, less both first-order ones)")
            lines = [f"{names[i]},{names[j]},{v:.4f},{lo:.4f},{hi:.4f}"
                     for i, j, v, lo, hi in result.second]
            return Analysis(out, "parameter_1,parameter_2,S2,S2_low,S2_high", lines,
                            [tuple(r[2:]) for r in result.second])
        lines = [",".join([name] + [f"{v:.4f}" for v in r])
                 for name, r in zip(names, result.rows())]
        if noisy:
            lines.append(",".join(["seed"] + [f"{v:.4f}" for v in result.noise_share * 2]))
        return Analysis(out, "parameter,S1,S1_low,S1_high,ST,ST_low,ST_high", lines,
                        result.rows())
    full = [list(p) for p in points if p is not None]
    if kind == "lhs":
        rows = analysis.prcc(table.means(), full, names)
        out.append("# partial rank correlation coefficients of the mean response over the "
                   "seeds (each parameter's, the others' ranks held out); 95 % intervals of "
                   "Fisher's z")
        lines = [",".join([name] + [f"{v:.4f}" for v in r[:3]] + [f"{r[3]:.3g}"])
                 for name, r in zip(names, rows)]
        return Analysis(out, analysis.PRCC_COLUMNS, lines, rows)
    effects = analysis.morris(table.values, full, names, design.ranges, resamples,
                              design.seed or 0)
    out.append(f"# elementary effects per whole range of each parameter, {n} trajectories on "
               f"{design.levels} levels; mu_star's 95 % interval: percentiles of {resamples} "
               "bootstrap resamples of the trajectories"
               + ("; noise_floor: the standard error an effect has from the seeds alone (an "
                  "effect within about twice it is not told from noise)" if effects.noisy
                  else "; noise_floor: none without replicates"))
    lines = [",".join([name] + [f"{v:.6g}" for v in r]) for name, r in zip(names, effects.rows)]
    return Analysis(out, analysis.MORRIS_COLUMNS, lines, effects.rows)


def analyze_command(argv: Sequence[str]) -> int:
    o = analyze_options(argv)
    empty = analysis.Empty(o.empty)
    sweep: Optional[Sweep] = None
    points: list[Optional[Point]]
    reduction = series.parse_reduction(o.output)
    if o.points:
        if reduction or o.over_time:
            fail(DATA_EXIT, f"--output {o.output}: a reduction or --over-time needs a sweep's "
                            "kept statistics (DIR of a sweep run with --keep-stats), not "
                            "--points")
        design, names, points, found = read_points_file(o.points)
        source = o.points
        rows: dict[RunKey, dict[str, str]] = {}
    else:
        directory = Path(os.path.abspath(o.dir))
        sweep = runs.require_sweep(directory)
        d = sweep.definition
        design, names = d.design, d.axes
        points = list(d.points)
        rows, _, _ = runs.collect(directory, sweep)
        if reduction:
            with_reduction(directory, sweep, rows, reduction)
        found = [Observation(point, seed, row) for (point, seed), row in sorted(rows.items())]
        source = o.dir
    kind = design.kind
    if kind not in ("sobol", "morris", "lhs"):
        fail(DATA_EXIT, f"{source}: a {kind} design has no Sobol indices, Morris effects or "
                        "partial rank correlations (--design sobol, morris or lhs)")
    expected = design.point_count()
    if expected is None or len(points) > expected:
        fail(DATA_EXIT, f"{source}: {len(points)} points, not the {expected} of its design")
    points = points + [None] * (expected - len(points))
    head = provenance.lines(provenance.notes(
        "tools/sweep", ["analyze", *argv], sweep, design_seed=design.seed,
        bootstrap_seed=design.seed if kind == "morris" or design.scrambles == 1 else None))
    picture_notes = provenance.notes("tools/sweep", ["analyze", *argv], sweep,
                                     design_seed=design.seed)
    if o.over_time:
        return over_time(o, sweep, design, names, points, rows, empty, source, head,
                         picture_notes)
    if o.convergence:
        return convergence(o, design, names, found, empty, source, head, picture_notes)
    if o.second_order and not design.second_order:
        fail(DATA_EXIT, f"{source}: a design without the blocks of the second order (a sobol "
                        "design made with --second-order)")
    result = analyze_output(design, names, points, found, o.output, empty, o.bootstrap, source,
                            o.second_order)
    if o.plot and o.second_order:
        fail(USAGE_EXIT, "--plot: not with --second-order (the S2 table is text alone)")
    if o.plot:
        note = "; ".join(line[2:] for line in result.notes[1:4])
        if kind == "morris" and o.plot_kind == "plane":
            rows_out = result.rows
            plots.mu_sigma(o.plot, o.output, names, [r[0] for r in rows_out],
                           [r[2] for r in rows_out], [r[3] for r in rows_out],
                           [r[4] for r in rows_out], note, picture_notes)
        elif kind == "lhs":
            plots.prcc_bars(o.plot, o.output, names, result.rows, note, picture_notes)
        else:
            plots.bars(o.plot, kind, o.output, names, result.rows, note, picture_notes)
    sys.stdout.write("\n".join(head + result.notes + [result.header] + result.lines) + "\n")
    return 0


def convergence(o: argparse.Namespace, design: Design, names: list[str],
                found: list[Observation], empty: analysis.Empty, source: str, head: list[str],
                picture_notes: plots.Notes) -> int:
    """Sobol indices over growing prefixes of the design, as CSV N,parameter,..."""
    if design.kind != "sobol":
        fail(DATA_EXIT, f"{source}: --convergence: a {design.kind} design (sobol only)")
    n, k = design.n or 0, len(names)
    expected = design.point_count() or 0
    table = analysis.replicates(found, expected, o.output, empty)
    steps = analysis.convergence(table.values, n, k, design.scrambles, o.bootstrap,
                                 design.seed or 0, design.second_order)
    if not steps:
        fail(DATA_EXIT, f"{o.output}: no prefix of the design has indices")
    lines: list[str] = []
    curves: dict[str, list[tuple[float, float, float, float]]] = {name: [] for name in names}
    for size, result in steps:
        for name, row, total in zip(names, result.rows(), result.total):
            lines.append(",".join([str(size), name] + [f"{v:.4f}" for v in row]))
            curves[name].append((float(size), *total))
    notes = table.notes + [f"# Sobol indices over the first N rows of the design (the first N/"
                           f"{design.scrambles} rows of each of its {design.scrambles} scrambles), "
                           f"95 % intervals: {steps[-1][1].method}"]
    if o.plot:
        plots.lines_over(o.plot, f"ST of {o.output} over growing designs (bands: 95 % "
                         "intervals)", "N (rows of the design)", "ST", curves, notes[1][2:],
                         picture_notes, log_x=True)
    header = "N,parameter,S1,S1_low,S1_high,ST,ST_low,ST_high"
    sys.stdout.write("\n".join(head + notes + [header] + lines) + "\n")
    return 0


def over_time(o: argparse.Namespace, sweep: Optional[Sweep], design: Design, names: list[str],
              points: list[Optional[Point]], rows: dict[RunKey, dict[str, str]],
              empty: analysis.Empty, source: str, head: list[str],
              picture_notes: plots.Notes) -> int:
    """The indices of a per-tick column at every K-th tick, as CSV tick,parameter,..."""
    assert sweep is not None
    directory = Path(os.path.abspath(o.dir))
    if series.parse_reduction(o.output) is not None:
        fail(USAGE_EXIT, f"--over-time: --output names a per-tick column, not {o.output}")
    ticks_total = sweep.definition.ticks
    every = o.every or max(1, ticks_total // 100)
    moments = list(range(every, ticks_total + 1, every))
    if not moments or moments[-1] != ticks_total:
        moments.append(ticks_total)
    columns: dict[RunKey, dict[int, float]] = {}
    for key in rows:
        kept = RunPaths.of(directory, *key).kept_stats
        if not kept.is_file():
            fail(DATA_EXIT, f"--over-time: {runs.run_name(*key)} has no kept statistics (run "
                            "the sweep with --keep-stats)")
        ticks, values = series.read_column(kept, o.output)
        columns[key] = dict(zip(ticks, values))
    out: list[str] = []
    header = ""
    curves: dict[str, list[tuple[float, float, float, float]]] = {n: [] for n in names}
    for tick in moments:
        found = [Observation(key.point, key.seed, {"at": repr(columns[key].get(tick, math.nan))})
                 for key in sorted(rows)]
        try:
            result = analyze_output(design, names, points, found, "at", empty, o.bootstrap,
                                    source)
        except SweepError as e:
            if e.code != DATA_EXIT:
                raise
            # A tick at which the column has no variance (all runs alike) has no indices.
            out += [f"{tick},{name}" + "," * (len(header.split(",")) - 1 if header else 6)
                    for name in names]
            continue
        if not header:
            header = "tick," + result.header
            notes = [line.replace("# output at,", f"# output {o.output} at each tick,")
                     for line in result.notes]
        out += [f"{tick},{line}" for line in result.lines]
        for name, r in zip(names, result.rows):
            # Sobol: the total index with its interval; Morris: mu* with its interval.
            value, low, high = (r[3], r[4], r[5]) if design.kind == "sobol" else (r[0], r[3], r[4])
            curves[name].append((float(tick), value, low, high))
    if not header:
        fail(DATA_EXIT, f"{o.output}: no tick at which the runs differ")
    what = "ST" if design.kind == "sobol" else "mu*"
    notes.append(f"# indices at every {every}th tick of {ticks_total}")
    if o.plot:
        plots.lines_over(o.plot, f"{what} of {o.output} over time (bands: 95 % intervals)",
                         "tick", what, curves, notes[2][2:] if len(notes) > 2 else "",
                         picture_notes)
    sys.stdout.write("\n".join(head + notes + [header] + out) + "\n")
    return 0


def heatmap_command(argv: Sequence[str]) -> int:
    p = Parser(prog="tools/sweep heatmap",
               description="One summary column over two axes of a sweep: per cell the median "
                           "over its runs (its seeds, and the points of other axes in it) and "
                           "the number of runs, as CSV on stdout; --plot draws it.")
    p.add_argument("dir", metavar="DIR", help="a sweep's directory")
    p.add_argument("--output", metavar="COLUMN", required=True,
                   help="the column, or a reduction of a per-tick column of a sweep run with "
                        "--keep-stats (as analyze takes it)")
    p.add_argument("--x", metavar="NAME", help="the axis across (default: the first)")
    p.add_argument("--y", metavar="NAME", help="the axis up (default: the second)")
    p.add_argument("--bins", metavar="B", type=positive_int,
                   help="an axis of an lhs or sobol design, or a grid axis of more than B "
                        "values, in B bins of equal width (default 10; a grid's axis of up to "
                        "20 values and Morris's levels: a cell each)")
    p.add_argument("--empty", metavar="ticks|drop|VALUE", default="ticks",
                   help="an empty output: counted as the run's ticks (default), left out, or "
                        "counted as VALUE")
    p.add_argument("--plot", metavar="FILE", help="also draw it (.png or .svg)")
    o = p.parse_args(argv)
    directory = Path(os.path.abspath(o.dir))
    sweep = runs.require_sweep(directory)
    d = sweep.definition
    axes = d.axes
    if len(axes) < 2:
        fail(DATA_EXIT, f"{directory}: {len(axes)} varied axes; a heatmap needs two")
    x = o.x or axes[0]
    y = o.y or next(a for a in axes if a != x)
    for name in (x, y):
        if name not in axes:
            fail(USAGE_EXIT, f"--x/--y {name}: not an axis of the sweep ({', '.join(axes)})")
    if x == y:
        fail(USAGE_EXIT, f"--x and --y: both {x}")
    empty = analysis.Empty(o.empty)
    rows, missing, _ = runs.collect(directory, sweep)
    if not rows:
        fail(FAILED_EXIT, f"{directory}: no run is done yet")
    reduction = series.parse_reduction(o.output)
    if reduction:
        with_reduction(directory, sweep, rows, reduction)

    def cells_of(name: str) -> tuple[Any, list[str]]:
        values = sorted({point[axes.index(name)] for point in d.points},
                        key=lambda v: (isinstance(v, str), v))
        drawn = d.design.kind in ("lhs", "sobol")
        limit = o.bins or 20
        if not drawn and (len(values) <= limit or isinstance(values[0], str)):
            # A grid's values and Morris's levels: a cell each.
            return (lambda v: values.index(v)), [str(v) for v in values]
        # Points drawn over a range (and a grid axis of many values): bins of equal width over
        # the range's whole numbers, however the points fell in it.
        bins = o.bins or 10
        low, high = d.design.ranges.get(name, (int(values[0]), int(values[-1])))
        width = (high - low + 1) / bins
        edges = [low + math.ceil(i * width) for i in range(bins + 1)]
        labels = [f"{edges[i]}-{edges[i + 1] - 1}" for i in range(bins)]
        return (lambda v: min(bins - 1, int((v - low) / width))), labels

    x_of, x_labels = cells_of(x)
    y_of, y_labels = cells_of(y)
    found = [analysis.HeatRun(row, d.points[point][axes.index(x)],
                              d.points[point][axes.index(y)],
                              f"{runs.point_name(point)} seed {seed}")
             for (point, seed), row in rows.items()]
    if o.output not in next(iter(rows.values())):
        fail(DATA_EXIT, f"no column {o.output!r} in the runs' rows")
    cells, empties = analysis.heatmap(found, x_of, y_of, o.output, empty)
    others = [a for a in axes if a not in (x, y)]
    note = (f"{len(rows)} runs" + (f", {len(missing)} missing" if missing else "")
            + (f"; cells pool the points of {', '.join(others)}" if others else "")
            + (f"; {empties} empty {o.output}, {empty.describe()}" if empties else ""))
    out = provenance.lines(provenance.notes("tools/sweep", ["heatmap", *argv], sweep))
    out += [f"# {o.output} over {x} and {y}: median of each cell's runs; {note}",
            f"{x},{y},median,runs"]
    # Every cell, those without a run too (empty, with 0 runs), the x axis fastest.
    for j in range(len(y_labels)):
        for i in range(len(x_labels)):
            median, count = cells.get((i, j), (None, 0))
            out.append(f"{x_labels[i]},{y_labels[j]},"
                       f"{'' if median is None else f'{median:.6g}'},{count}")
    if o.plot:
        plots.heatmap(o.plot, o.output, x, x_labels, y, y_labels, cells, note,
                      provenance.notes("tools/sweep", ["heatmap", *argv], sweep))
    sys.stdout.write("\n".join(out) + "\n")
    return 0


def run_command(argv: Sequence[str]) -> int:
    """One run of a sweep (a job of GNU parallel): tools/sweep run DIR POINT SEED."""
    if len(argv) != 3 or not all(re.fullmatch(r"[0-9]+", a) for a in argv[1:]):
        fail(USAGE_EXIT, "usage: tools/sweep run DIR POINT SEED (a job of a sweep)")
    directory = Path(os.path.abspath(argv[0]))
    sweep = runs.require_sweep(directory)
    key = RunKey(int(argv[1]), int(argv[2]))
    counts, stopped = runs.run_many(directory, sweep, [key], 1)
    if stopped:
        return 128 + stopped
    return FAILED_EXIT if counts["failed"] else 0


def task_command(argv: Sequence[str]) -> int:
    """One Slurm array task: tools/sweep task DIR LIST TASKS JOBS."""
    if len(argv) != 4 or not all(re.fullmatch(r"[0-9]+", a) for a in argv[2:]):
        fail(USAGE_EXIT, "usage: tools/sweep task DIR LIST TASKS JOBS (a task of a sweep)")
    return engines.run_task(Path(os.path.abspath(argv[0])), argv[1], int(argv[2]),
                            int(argv[3]))


class Stopped(BaseException):
    """SIGTERM or SIGHUP to the tool outside its runs."""

    def __init__(self, number: int) -> None:
        super().__init__(f"signal {number}")
        self.number = number


def stopped(number: int, frame: Any) -> None:
    raise Stopped(number)


COMMANDS = {"merge": merge_command, "design": design_command, "analyze": analyze_command,
            "heatmap": heatmap_command, "run": run_command, "task": task_command}


def main(argv: Sequence[str], commands: Optional[dict[str, Any]] = None) -> int:
    """The tool: a command of `commands` (COMMANDS by default) or a sweep. Every failure is one
    line and its exit code; an interrupt at any moment is 130 (SIGINT) or 143 (SIGTERM)."""
    table = commands if commands is not None else COMMANDS
    try:
        # From here on a signal that stops the tool is an exception, so that what is
        # half-written is taken back (the runs' own handlers take over while runs run).
        signal.signal(signal.SIGINT, signal.default_int_handler)
        signal.signal(signal.SIGTERM, stopped)
        signal.signal(signal.SIGHUP, stopped)
        if argv and argv[0] in table:
            return int(table[argv[0]](list(argv[1:])))
        return sweep_command(list(argv))
    except SweepError as e:
        print(f"sweep: {e}", file=sys.stderr)
        return e.code
    except KeyboardInterrupt:
        return 130
    except Stopped as e:
        return 128 + e.number
    except RecursionError:
        print("sweep: a file nested too deeply to read", file=sys.stderr)
        return DATA_EXIT
    except BrokenPipeError:
        return 141
    except OSError as e:
        # A file the tool could not read or write that no part of it expected to fail.
        where = f" {e.filename}" if e.filename else ""
        print(f"sweep: cannot go on:{where}: {e.strerror or e}", file=sys.stderr)
        return 74
