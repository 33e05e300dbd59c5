"""A calibration from its settings to its files: the definition and what judges a run, the
directory (its own, refused if it is another's, taken on where it stopped), the engine, the
search and the answer. The command line and the Python functions both come through here."""

from __future__ import annotations

import json
import os
import shutil
import signal
import sys
import threading
from dataclasses import dataclass, field
from pathlib import Path
from types import FrameType
from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, Union

from ..common import write_atomically
from ..definition import DEFAULT_BASE
from ..provenance import tool_version
from . import pse
from .distance import Distance
from .errors import CalibrationError, DATA_EXIT, USAGE_EXIT, usage_error
from .report import Answer, Table
from .runs import (DirectoryStore, Engine, Evaluation, LocalEngine, MemoryStore, ParallelEngine,
                   SlurmEngine, Stopped, Store)
from .definition import DEFAULT_POPULATION, METHODS, Definition, default_seeds
from .directory import (FORMAT, SIGNATURE, Lock, directory_state, remove_own,
                        remove_temporary)
from .search import Outcome, Search
from .simulator import (ColonySimulator, CommandSimulator,
                        FunctionSimulator, Simulator, read_base, resolve_program)
from .target import Target, read_target

TOOL_VERSION = "1"
SimulatorArgument = Union[None, str, Callable[[Dict[str, float], int], Mapping[str, float]]]


@dataclass
class Settings:
    """A calibration as asked for (the command line's options, or the Python function's
    arguments)."""

    method: str
    ranges: Dict[str, Tuple[float, float]]
    budget: int
    target: Optional[Path] = None
    fit: Sequence[str] = ()
    ticks_fit: Optional[Tuple[int, int]] = None
    log: bool = False
    replicates: int = 1
    design_seed: int = 0
    population: Optional[int] = None
    quantile: float = 0.5
    min_acceptance: float = 0.01
    patterns: Sequence[str] = ()
    simulator: SimulatorArgument = None
    program: str = "colony"
    base: Optional[Path] = None
    ticks: Optional[int] = None
    heap_kib: Optional[int] = None
    integer: Optional[bool] = None
    max_seeds: Optional[int] = None
    final_seeds: Optional[int] = None
    judge: str = "runs"


@dataclass
class Prepared:
    definition: Definition
    evaluation: Evaluation
    target: Optional[Target]
    target_bytes: bytes = b""
    provenance: Dict[str, str] = field(default_factory=dict)


def prepare(s: Settings) -> Prepared:
    """The definition and what judges a run; every fault of the settings is found here, before
    anything is written."""
    if s.method not in METHODS:
        raise usage_error(f"--method {s.method}: one of {', '.join(METHODS)}")
    target = None
    target_bytes = b""
    if s.method in ("nsga2", "abc"):
        if s.target is None:
            raise usage_error(f"--method {s.method}: needs --target FILE")
        target = read_target(s.target, list(s.fit) or None, s.ticks_fit)
        target_bytes = s.target.read_bytes()
    elif s.target is not None or s.fit:
        raise usage_error(f"--target and --fit: not with --method {s.method} (it takes "
                          "--pattern)")
    grid = [pse.parse_pattern(p) for p in s.patterns]
    if grid and s.method not in ("pse", "lhs"):
        raise usage_error("--pattern: only with --method pse or lhs")
    simulator = make_simulator(s, target, grid)
    names = list(s.ranges)
    simulator.check_names(names, s.ranges)
    distance = Distance(target, s.log) if target is not None else None
    if distance is not None:
        distance.scales()  # a target that --log cannot take is said now
    max_seeds = final_seeds = 0
    if s.method == "nsga2":
        max_seeds = s.max_seeds or default_seeds(s.replicates)[0]
        final_seeds = s.final_seeds or 2 * max_seeds
    elif s.max_seeds or s.final_seeds:
        raise usage_error("--max-seeds and --final-seeds: only with --method nsga2")
    target_spec = None
    if target is not None:
        target_spec = {"kind": target.kind, "sha256": target.sha256, "fit": list(target.fit),
                       "ticks_fit": list(s.ticks_fit) if s.ticks_fit else None}
    definition = Definition(
        method=s.method, names=tuple(names), lows=tuple(float(s.ranges[n][0]) for n in names),
        highs=tuple(float(s.ranges[n][1]) for n in names), budget=s.budget,
        replicates=s.replicates, design_seed=s.design_seed,
        population=s.population or DEFAULT_POPULATION[s.method], simulator=simulator.spec(),
        integer=simulator.integer, target=target_spec, log=s.log, quantile=s.quantile,
        min_acceptance=s.min_acceptance, patterns=tuple(g.text() for g in grid),
        max_seeds=max_seeds, final_seeds=final_seeds, judge=s.judge)
    definition.check()
    evaluation = Evaluation(simulator, distance, tuple(g.quantity for g in grid), s.judge)
    return Prepared(definition, evaluation, target, target_bytes)


def make_simulator(s: Settings, target: Optional[Target], grid: List[pse.Pattern]) -> Simulator:
    if callable(s.simulator):
        return FunctionSimulator(s.simulator, integer=bool(s.integer))
    series_needed = [g.quantity.text for g in grid if g.quantity.needs_series]
    if isinstance(s.simulator, str):
        if target is not None and target.kind == "series":
            raise usage_error("--simulator: a simulator prints column,value lines; fit it to a "
                              "table of column,value, not to a statistics file")
        if series_needed:
            raise usage_error(f"--pattern {series_needed[0]}: a simulator's outputs are "
                              "column,value lines; name a column")
        return CommandSimulator(s.simulator, integer=bool(s.integer))
    if s.program == "colonyfix":
        raise usage_error("--program colonyfix: its parameters are fixed, nothing to calibrate")
    program = resolve_program(s.program)
    base = read_base(s.base or DEFAULT_BASE)
    columns: List[str] = []
    if target is not None and target.kind == "series":
        columns += list(target.fit)
    columns += [g.quantity.column for g in grid if g.quantity.needs_series]
    ticks = s.ticks or (target.last_tick if target is not None and target.kind == "series"
                        else 2000)
    if target is not None and target.kind == "series" and ticks < target.last_tick:
        raise usage_error(f"--ticks {ticks}: the target runs to tick {target.last_tick}")
    return ColonySimulator(program=program, ticks=ticks, base=base,
                           series_columns=tuple(dict.fromkeys(columns)), heap_kib=s.heap_kib)


def provenance(simulator: Simulator, definition: Definition) -> Dict[str, str]:
    # The sweep tools' version line: the project's version, the commit of the tools' tree and
    # whether it had changes.
    out = {"tool": f"{SIGNATURE} {TOOL_VERSION}", "tool_version": tool_version()}
    out.update(simulator.provenance())
    if definition.target is not None:
        out["target_sha256"] = definition.target["sha256"]
    out["design_seed"] = str(definition.design_seed)
    return out


@dataclass
class EngineSettings:
    engine: str = "local"
    jobs: Optional[int] = None
    sshloginfile: Optional[Path] = None
    partition: Optional[str] = None
    sbatch: Sequence[str] = ()
    tasks: Optional[int] = None


def make_engine(e: EngineSettings, evaluation: Evaluation, store: Store,
                directory: Optional[Path], stop: threading.Event) -> Engine:
    if e.engine == "local" or directory is None:
        jobs = e.jobs or max(1, (os.cpu_count() or 1))
        if isinstance(evaluation.simulator, FunctionSimulator) and e.jobs is None:
            jobs = 1
        return LocalEngine(evaluation, store, (directory or Path.cwd()) / "work"
                           if directory else Path(os.environ.get("TMPDIR", "/tmp")), jobs, stop)
    if e.engine == "parallel":
        return ParallelEngine(directory, e.jobs, e.sshloginfile)
    if e.engine == "slurm":
        return SlurmEngine(directory, e.jobs, e.partition, e.sbatch, e.tasks)
    raise usage_error(f"--engine {e.engine}: local, parallel or slurm")


@dataclass
class Result:
    outcome: Outcome
    candidates: Table
    answer: Answer
    provenance: Dict[str, str]


def execute(prepared: Prepared, directory: Optional[Path], engine: EngineSettings,
            fresh: bool = False, command: Sequence[str] = (), plots: bool = True,
            progress: Callable[[str], None] = lambda line: None) -> Result:
    """The search, in `directory` (taken on where it stopped) or in memory."""
    from . import report
    d = prepared.definition
    stop = threading.Event()
    if directory is None:
        store: Store = MemoryStore()
        search = Search(d, prepared.evaluation, store,
                        make_engine(engine, prepared.evaluation, store, None, stop),
                        None, progress)
        outcome = search.run()
        info = provenance(prepared.evaluation.simulator, d)
        return Result(outcome, report.candidates_table(outcome), report.answer(outcome), info)
    directory = directory.resolve()
    state, stored = directory_state(directory)
    info = provenance(prepared.evaluation.simulator, d)
    if state == "ours" and not fresh and stored is not None:
        old = Definition.from_json(stored["definition"])
        differs = d.differences(old)
        if differs:
            raise usage_error(f"{directory} holds another calibration ({', '.join(differs)} "
                              "differ); --fresh replaces it")
        kept = stored["provenance"]
        for key in ("program_sha256",):
            if key in info and kept.get(key) != info[key]:
                raise usage_error(f"{directory}: its runs were made by a program of SHA-256 "
                                  f"{kept.get(key)}, this one is {info[key]}; --fresh starts "
                                  "over")
        info = kept
    created = state == "new"
    directory.mkdir(parents=True, exist_ok=True)
    with Lock(directory):
        if state == "ours" and fresh:
            remove_own(directory)
            stored = None
        remove_temporary(directory)
        commands = (stored or {}).get("commands", []) + [list(command)] if command else \
            (stored or {}).get("commands", [])
        record = {"made_by": SIGNATURE, "format": FORMAT, "definition": d.to_json(),
                  "provenance": info, "commands": commands}
        write_atomically(directory / "calibration.json", json.dumps(record, indent=1) + "\n")
        if prepared.target_bytes:
            write_atomically(directory / "target.csv", prepared.target_bytes)
        store = DirectoryStore(directory)
        search = Search(d, prepared.evaluation, store,
                        make_engine(engine, prepared.evaluation, store, directory, stop),
                        directory, progress)
        try:
            with _signals_stop(stop):
                outcome = search.run()
        except CalibrationError as e:
            if created and e.code == DATA_EXIT:
                # Nothing of a calibration that could not start is left behind.
                shutil.rmtree(directory, ignore_errors=True)
            raise
        table, result = report.write(directory, info, outcome)
        if plots:
            from . import plots as drawing
            drawing.draw(directory, info, outcome, prepared)
    return Result(outcome, table, result, info)


class _signals_stop:
    """SIGINT and SIGTERM: no more runs are started, those under way end and are kept, and the
    search stops with Stopped."""

    def __init__(self, stop: threading.Event) -> None:
        self.stop = stop
        self.saved: Dict[int, Any] = {}

    def handle(self, number: int, frame: Optional[FrameType]) -> None:
        if not self.stop.is_set():
            self.stop.set()
            raise Stopped(number)

    def __enter__(self) -> None:
        if threading.current_thread() is threading.main_thread():
            for s in (signal.SIGINT, signal.SIGTERM):
                self.saved[s] = signal.signal(s, self.handle)

    def __exit__(self, *exception: object) -> None:
        for s, handler in self.saved.items():
            signal.signal(s, handler)


def print_line(message: str) -> None:
    print(f"calibrate: {message}", file=sys.stderr)


__all__ = ["Settings", "EngineSettings", "prepare", "execute", "Result",
           "CalibrationError", "USAGE_EXIT"]
