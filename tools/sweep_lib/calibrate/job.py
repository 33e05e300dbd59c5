"""The jobs of the engines: one run (GNU parallel) or a task's share of a round (Slurm), each
reading the calibration from its directory. Only what a run needs is imported here."""

from __future__ import annotations

import os
import signal
import threading
from pathlib import Path
from typing import Any, Dict, List, Tuple

from .definition import Definition
from .directory import directory_state
from .distance import Distance
from .errors import usage_error
from .outputs import parse_pattern
from .runs import DirectoryStore, Evaluation, Job, LocalEngine, read_round, run_one_job
from .simulator import from_spec
from .target import read_target


def load(directory: Path) -> Tuple[Definition, Evaluation, Dict[str, Any]]:
    """A calibration's definition and judge from its directory (for the jobs of an engine)."""
    state, stored = directory_state(directory)
    if stored is None:
        raise usage_error(f"{directory}: not a calibration's directory")
    d = Definition.from_json(stored["definition"])
    simulator = from_spec(d.simulator)
    distance = None
    if d.target is not None:
        ticks_fit = tuple(d.target["ticks_fit"]) if d.target.get("ticks_fit") else None
        target = read_target(directory / "target.csv", d.target["fit"],
                             ticks_fit)  # type: ignore[arg-type]
        distance = Distance(target, d.log)
    grid = [parse_pattern(p) for p in d.patterns]
    return d, Evaluation(simulator, distance, tuple(g.quantity for g in grid), d.judge), stored


def job(argv: List[str]) -> int:
    """One run of a round, as a job of GNU parallel: --job DIR ROUND CANDIDATE SEED."""
    if len(argv) != 4:
        raise usage_error("usage: tools/sweep calibrate --job DIR ROUND CANDIDATE SEED")
    directory = Path(argv[0])
    number, ident, seed = int(argv[1]), int(argv[2]), int(argv[3])
    d, evaluation, _ = load(directory)
    record = read_round(directory, number)
    found = [c for c in record["candidates"] if c["id"] == ident]  # type: ignore[attr-defined]
    if not found or seed not in found[0]["seeds"]:
        raise usage_error(f"round {number} has no candidate {ident} with seed {seed}")
    one = Job(number, ident, seed, tuple(zip(d.names, found[0]["values"])))
    if not run_one_job(evaluation, DirectoryStore(directory), one, directory / "work"):
        return 128 + signal.SIGTERM
    return 0


def task(argv: List[str]) -> int:
    """One Slurm array task: --task DIR LIST TASKS JOBS; its share of the round's runs."""
    if len(argv) != 4:
        raise usage_error("usage: tools/sweep calibrate --task DIR LIST TASKS JOBS")
    # SIGTERM (a Slurm job cancelled or preempted): no new run starts, the runs under way end,
    # and what they finished is kept; requeued, the task runs what is left.
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda number, frame: stop.set())
    directory = Path(argv[0])
    tasks, jobs = int(argv[2]), int(argv[3])
    index = int(os.environ.get("SLURM_ARRAY_TASK_ID", "0"))
    d, evaluation, _ = load(directory)
    lines = (directory / "slurm" / argv[1]).read_text(encoding="utf-8").split("\n")
    wanted = [tuple(int(v) for v in line.split()) for line in lines if line.strip()]
    mine = wanted[index::tasks]
    rounds: Dict[int, Dict[int, List[float]]] = {}
    todo = []
    store = DirectoryStore(directory)
    for number, ident, seed in mine:
        if number not in rounds:
            record = read_round(directory, number)
            rounds[number] = {c["id"]: c["values"]
                              for c in record["candidates"]}  # type: ignore[attr-defined]
        one = Job(number, ident, seed, tuple(zip(d.names, rounds[number][ident])))
        if store.get(one) is None:
            todo.append(one)
    before = len(mine) - len(todo)
    print(f"task {index}: {len(mine)} runs, {before} done before, {len(todo)} to run",
          flush=True)
    LocalEngine(evaluation, store, directory / "work", jobs, stop).run(todo)
    if stop.is_set():
        left = sum(1 for one in todo if store.get(one) is None)
        print(f"task {index}: stopped by SIGTERM, {len(todo) - left} runs done, {left} left",
              flush=True)
        return 128 + signal.SIGTERM
    return 0
