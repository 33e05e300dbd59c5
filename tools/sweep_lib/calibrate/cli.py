"""tools/sweep calibrate: the command line of the calibration tools."""

from __future__ import annotations

import argparse
import json
import math
import re
import secrets
import sys
from pathlib import Path
from typing import Dict, List, NoReturn, Optional, Tuple

from .errors import CalibrationError, USAGE_EXIT, usage_error

DESCRIPTION = """\
Calibration of a stochastic model to data, and the exploration of what it can do.

  tools/sweep calibrate DIR --method nsga2|abc --target FILE [--fit COLS] --range Name=LO:HI ...
                        --budget RUNS [options]
  tools/sweep calibrate DIR --method pse|lhs --pattern OUTPUT:LO:HI:BINS ... --range ...
                        --budget RUNS [options]

nsga2 evolves a population and gives the Pareto front of the errors and its best compromise;
abc gives the posterior (ABC-SMC) as weighted particles with medians and 90 % intervals; pse
explores a grid of outputs and gives the cells it reached; lhs runs a Latin hypercube of the
budget and counts its cells the same way (a baseline for pse).

The target is a statistics file (--fit names its columns; every tick or --ticks-fit A:B) or
column,value lines. The model is the colony program (--program, --base, --ticks) or any
command (--simulator 'CMD') that reads Name=value lines, then seed=N, on standard input and
prints column,value lines. Run again, a calibration goes on where it stopped and ends as one
never stopped. DIR: calibration.json, target.csv, rounds/, runs/, calibration.csv, front.csv
or posterior.csv or patterns.csv, summary.txt and the plots.
Exit codes: 0 done, 64 bad input, 65 a target or simulator that gives no distance, 69 an
engine missing, 1 runs missing, 130/143 stopped by a signal (run it again to go on)."""


class Parser(argparse.ArgumentParser):
    def error(self, message: str) -> NoReturn:
        print(f"calibrate: {message} (tools/sweep calibrate --help)", file=sys.stderr)
        sys.exit(USAGE_EXIT)


def _positive(text: str) -> int:
    if not re.fullmatch(r"[0-9]+", text) or int(text) < 1:
        raise argparse.ArgumentTypeError(f"not a whole number of at least 1: {text!r}")
    return int(text)


def _seed(text: str) -> int:
    if not re.fullmatch(r"[0-9]+", text) or int(text) >= 2**63:
        raise argparse.ArgumentTypeError(f"not a whole number from 0 to {2**63 - 1}: {text!r}")
    return int(text)


def _share(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not 0 < value < 1:
        raise argparse.ArgumentTypeError(f"not between 0 and 1: {text!r}")
    return value


def _ticks(text: str) -> Tuple[int, int]:
    found = re.fullmatch(r"([0-9]+):([0-9]+)", text)
    if not found or int(found.group(1)) > int(found.group(2)):
        raise argparse.ArgumentTypeError(f"not A:B with A <= B: {text!r}")
    return int(found.group(1)), int(found.group(2))


def parse_ranges(entries: List[str]) -> Dict[str, Tuple[float, float]]:
    ranges: Dict[str, Tuple[float, float]] = {}
    for entry in entries:
        found = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*)=([^:]+):([^:]+)", entry)
        if not found:
            raise usage_error(f"--range {entry}: expected Name=LO:HI")
        name = found.group(1)
        try:
            low, high = float(found.group(2)), float(found.group(3))
        except ValueError:
            raise usage_error(f"--range {entry}: LO and HI must be numbers") from None
        if not (math.isfinite(low) and math.isfinite(high)) or low >= high:
            raise usage_error(f"--range {entry}: needs LO < HI")
        if name in ranges:
            raise usage_error(f"--range {name}: given twice")
        ranges[name] = (low, high)
    return ranges


def options(argv: List[str]) -> argparse.Namespace:
    p = Parser(prog="tools/sweep calibrate", description=DESCRIPTION,
               formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("dir", metavar="DIR", help="the calibration's directory")
    p.add_argument("--method", choices=["nsga2", "abc", "pse", "lhs"], required=True)
    p.add_argument("--range", metavar="Name=LO:HI", action="append", default=[],
                   help="a parameter searched over LO..HI (a flat prior for abc); repeatable")
    p.add_argument("--budget", metavar="RUNS", type=_positive, required=True,
                   help="the runs the search may make at most")
    p.add_argument("--target", metavar="FILE", type=Path,
                   help="nsga2, abc: a statistics file or column,value lines")
    p.add_argument("--fit", metavar="COL[,COL...]",
                   help="the fitted columns (a statistics file needs them; default: every "
                        "value of a column,value table)")
    p.add_argument("--ticks-fit", metavar="A:B", type=_ticks,
                   help="fit ticks A..B of a statistics file (default: all)")
    p.add_argument("--log", action="store_true", help="compare log(1 + x) of both sides")
    p.add_argument("--pattern", metavar="OUTPUT:LO:HI:BINS", action="append", default=[],
                   help="pse, lhs: an axis of the grid of outputs: a summary column or "
                        "max(COL), min(COL), mean(COL), last(COL), COL@TICK; repeatable (1-3)")
    p.add_argument("--replicates", metavar="R", type=_positive, default=1,
                   help="seeds each candidate is run with (nsga2 and pse judge the median; "
                        "default 1)")
    p.add_argument("--judge", choices=["runs", "series"], default="runs",
                   help="nsga2, abc: how a candidate of several seeds is judged: runs (the "
                        "median of its runs' errors; the default) or series (the errors of its "
                        "runs' median series, like a target made of runs' medians)")
    p.add_argument("--max-seeds", metavar="M", type=_positive,
                   help="nsga2: a surviving candidate runs again with a new seed each "
                        "generation until it has M (default max(8, 4 R); R: never again)")
    p.add_argument("--final-seeds", metavar="F", type=_positive,
                   help="nsga2: at the end the best quarter of the last population runs up to "
                        "F seeds, and the best compromise is chosen among those with the most "
                        "(default 2 M)")
    p.add_argument("--design-seed", metavar="S", type=_seed,
                   help="the search's seed (default: drawn and recorded; run again, a "
                        "calibration keeps its own)")
    p.add_argument("--population", metavar="N", type=_positive,
                   help="candidates a generation (default nsga2 48, abc 200 particles, "
                        "pse 100)")
    p.add_argument("--quantile", metavar="Q", type=_share, default=0.5,
                   help="abc: each tolerance is this quantile of the last generation's "
                        "distances (default 0.5)")
    p.add_argument("--min-acceptance", metavar="A", type=_share, default=0.01,
                   help="abc: stop when a generation keeps fewer than this share of its runs "
                        "(default 0.01)")
    p.add_argument("--simulator", metavar="CMD",
                   help="a command: Name=value lines then seed=N in, column,value lines out")
    p.add_argument("--integer", action="store_true",
                   help="--simulator: give it the parameters as whole numbers")
    p.add_argument("--program", metavar="P", default="colony",
                   help="colony (default, this tree's build) or a path to a colony program")
    p.add_argument("--base", metavar="FILE", type=Path,
                   help="the values of the parameters not searched (default: the shipped file)")
    p.add_argument("--ticks", metavar="N", type=_positive,
                   help="ticks of each colony run (default: the target's last tick, or 2000)")
    p.add_argument("--heap-kib", metavar="N", type=_positive, help="each colony run's heap")
    p.add_argument("--engine", choices=["local", "parallel", "slurm"], default="local",
                   help="local (default: this machine), GNU parallel, or a Slurm job array a "
                        "round")
    p.add_argument("--jobs", metavar="J", type=_positive,
                   help="runs at once (local, parallel: default the cores; slurm: a task's)")
    p.add_argument("--sshloginfile", metavar="FILE", type=Path,
                   help="parallel: the machines, in GNU parallel's format")
    p.add_argument("--partition", metavar="P", help="slurm: the partition")
    p.add_argument("--tasks", metavar="T", type=_positive,
                   help="slurm: array tasks a round (default at most 100)")
    p.add_argument("--sbatch", metavar="ARG", action="append", default=[],
                   help="slurm: one more argument for sbatch; repeatable")
    p.add_argument("--fresh", action="store_true",
                   help="replace the calibration in DIR instead of going on with it")
    p.add_argument("--no-plots", action="store_true", help="write the tables only")
    o = p.parse_args(argv)
    if o.simulator is not None and (o.program != "colony" or o.base or o.ticks or o.heap_kib):
        p.error("--simulator: not with --program, --base, --ticks or --heap-kib")
    if o.integer and o.simulator is None:
        p.error("--integer: only with --simulator (colony takes whole numbers anyway)")
    if o.engine != "parallel" and o.sshloginfile:
        p.error("--sshloginfile: only with --engine parallel")
    if o.engine != "slurm" and (o.partition or o.sbatch or o.tasks):
        p.error("--partition, --tasks and --sbatch: only with --engine slurm")
    return o


def _stored_seed(directory: Path) -> Optional[int]:
    try:
        stored = json.loads((directory / "calibration.json").read_text(encoding="utf-8"))
        return int(stored["definition"]["design_seed"])
    except (OSError, ValueError, KeyError, TypeError):
        return None


def calibrate(argv: List[str]) -> int:
    from .calibration import EngineSettings, Settings, execute, prepare
    from .runs import Stopped
    o = options(argv)
    directory = Path(o.dir).resolve()
    seed = o.design_seed
    if seed is None:
        seed = (None if o.fresh else _stored_seed(directory))
        seed = secrets.randbelow(2**32) if seed is None else seed
    settings = Settings(
        method=o.method, ranges=parse_ranges(o.range), budget=o.budget, target=o.target,
        fit=[c.strip() for c in o.fit.split(",")] if o.fit else [], ticks_fit=o.ticks_fit,
        log=o.log, replicates=o.replicates, design_seed=seed, population=o.population,
        quantile=o.quantile, min_acceptance=o.min_acceptance, patterns=o.pattern,
        simulator=o.simulator, program=o.program, base=o.base, ticks=o.ticks,
        heap_kib=o.heap_kib, integer=o.integer if o.simulator else None,
        max_seeds=o.max_seeds, final_seeds=o.final_seeds, judge=o.judge)
    prepared = prepare(settings)
    engine = EngineSettings(o.engine, o.jobs, o.sshloginfile.resolve() if o.sshloginfile
                            else None, o.partition, o.sbatch, o.tasks)
    if o.sshloginfile is not None and not o.sshloginfile.is_file():
        raise usage_error(f"--sshloginfile {o.sshloginfile}: no such file")

    def progress(line: str) -> None:
        print(f"calibrate: {line}", file=sys.stderr)

    try:
        result = execute(prepared, directory, engine, o.fresh,
                         ["tools/sweep", "calibrate"] + argv, not o.no_plots, progress)
    except Stopped as e:
        print(f"calibrate: {e}; the runs done are kept, the same command goes on from there",
              file=sys.stderr)
        return 128 + e.number
    outcome = result.outcome
    if outcome.failed_runs:
        print(f"calibrate: {outcome.failed_runs} of {outcome.runs} runs failed (counted as "
              "failed, never as a distance; calibration.csv has their candidates)",
              file=sys.stderr)
    sys.stdout.write("".join(line + "\n" for line in result.answer.lines))
    print(directory / "summary.txt")
    return 0


def main(argv: List[str]) -> int:
    try:
        if argv and argv[0] in ("--job", "--task"):
            from . import job
            return (job.job if argv[0] == "--job" else job.task)(argv[1:])
        return calibrate(argv)
    except CalibrationError as e:
        print(f"calibrate: {e}", file=sys.stderr)
        return e.code
    except KeyboardInterrupt:
        return 130
