"""A calibration's definition and its one loop: propose a generation's candidates, run each with
its seeds, judge them, take them into the method's state, until the budget is spent or the
method is done.

The loop is a function of the definition and of the runs' results alone: the candidates of every
round follow from the design seed and the results before them. A search run again replays its
rounds from the results it finds, runs what is missing and goes on, so a search killed at any
moment ends as one never stopped, whatever the engine or the number of runs at once."""

from __future__ import annotations

import json
import math
import statistics
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Sequence

import numpy as np

from . import abc_smc, nsga2, pse
from .definition import Definition
from .errors import CalibrationError, data_error, usage_error
from ..common import write_atomically
from .runs import Engine, Evaluation, Job, Store

RUNS_MISSING_EXIT = 1
# The share of a range a 90 % interval may span and still say the data identify the parameter.
IDENTIFIED_WIDTH = 0.5


@dataclass
class Candidate:
    round: int
    generation: int
    ident: int
    unit: List[float]
    values: List[float]
    seeds: List[int]
    failed: int = 0
    reason: str = ""
    objectives: Optional[List[float]] = None
    patterns: Optional[List[float]] = None
    accepted: Optional[bool] = None

    @property
    def distance(self) -> Optional[float]:
        """One number for a candidate: the root sum of squares of its normalised errors."""
        if self.objectives is None:
            return None
        return math.sqrt(sum(v * v for v in self.objectives))


@dataclass
class Outcome:
    definition: Definition
    candidates: List[Candidate]
    state: Any
    finished: str
    failed_runs: int
    runs: int
    notes: List[str] = field(default_factory=list)


def _rng(definition: Definition, number: int) -> np.random.Generator:
    return np.random.default_rng(np.random.SeedSequence([definition.design_seed, number]))


def run_seeds(definition: Definition, ident: int) -> List[int]:
    """A candidate's seeds, its own (distinct from every other's but for a chance in 2^64)."""
    state = np.random.SeedSequence([definition.design_seed, 2**32, ident]).generate_state(
        2 * definition.replicates, dtype=np.uint32)
    return [int(state[2 * i]) << 31 | int(state[2 * i + 1]) >> 1
            for i in range(definition.replicates)]


def latin_hypercube(count: int, dims: int, rng: np.random.Generator) -> List[List[float]]:
    columns = [(rng.permutation(count) + rng.random(count)) / count for _ in range(dims)]
    points: List[List[float]] = np.column_stack(columns).tolist()
    return points


def _medians(results: Sequence[Dict[str, float]], keys: Sequence[str]) -> Optional[List[float]]:
    if not results or not keys:
        return None
    return [float(statistics.median(r[k] for r in results)) for k in keys]


class Search:
    def __init__(self, definition: Definition, evaluation: Evaluation, store: Store,
                 engine: Engine, directory: Optional[Path] = None,
                 progress: Callable[[str], None] = lambda line: None) -> None:
        self.d, self.evaluation, self.store, self.engine = definition, evaluation, store, engine
        self.directory, self.progress = directory, progress
        self.dims = len(definition.names)
        self.objective_keys = ([f"d:{n}" for n in definition.target["fit"]]
                               if definition.target else [])
        self.pattern_keys = [f"q:{q.text}" for q in evaluation.patterns]
        self.grid = [pse.parse_pattern(p) for p in definition.patterns]

    @staticmethod
    def values_of(definition: Definition, unit: Sequence[float]) -> List[float]:
        """The values a simulator is given for unit coordinates of the box (whole numbers for
        the colony programs)."""
        out = []
        for u, low, high in zip(unit, definition.lows, definition.highs):
            v = low + float(u) * (high - low)
            out.append(float(round(v)) if definition.integer else v)
        return out

    def values(self, unit: Sequence[float]) -> List[float]:
        return self.values_of(self.d, unit)

    def _record_round(self, number: int, generation: int, candidates: List[Candidate]) -> None:
        """The round's candidates, written before any of their runs: a job reads its parameters
        there, and a search run again checks that it proposes the same."""
        if self.directory is None:
            return
        data = {"round": number, "generation": generation,
                "candidates": [{"id": c.ident, "values": c.values, "seeds": c.seeds}
                               for c in candidates]}
        text = json.dumps(data, indent=0) + "\n"
        path = self.directory / "rounds" / f"r{number:04d}.json"
        if path.exists():
            if path.read_text(encoding="utf-8") != text:
                raise usage_error(f"{path}: the round recorded differs from the one this search "
                                  "proposes (another version of the tool?); --fresh starts over")
            return
        path.parent.mkdir(parents=True, exist_ok=True)
        write_atomically(path, text)

    def _initial(self) -> Any:
        if self.d.method == "abc":
            return abc_smc.AbcState(dims=self.dims)
        if self.d.method == "nsga2":
            return nsga2.Nsga2State(dims=self.dims, objectives=len(self.objective_keys))
        return pse.PseState(dims=self.dims)

    def _propose(self, state: Any, rng: np.random.Generator, room: int) -> List[List[float]]:
        d = self.d
        if d.method == "abc":
            return abc_smc.propose(state, self.abc_settings(), room, rng)
        if d.method == "nsga2":
            return nsga2.propose(state, nsga2.Nsga2Settings(population=d.population), rng,
                                 min(room, d.population))
        if d.method == "lhs":
            return latin_hypercube(room, self.dims, rng)
        return pse.propose(state, pse.PseSettings(population=d.population), rng,
                           min(room, d.population))

    def abc_settings(self) -> abc_smc.AbcSettings:
        return abc_smc.AbcSettings(population=self.d.population, quantile=self.d.quantile,
                                   min_acceptance=self.d.min_acceptance)

    def run(self) -> Outcome:
        d = self.d
        state = self._initial()
        candidates: List[Candidate] = []
        used = failed_runs = number = 0
        finished = ""
        while True:
            room = (d.budget - used) // d.replicates
            finished = getattr(state, "finished", "")
            if finished:
                break
            if room < 1:
                finished = "budget"
                break
            generation = getattr(state, "generation", number)
            unit = self._propose(state, _rng(d, number), room)
            batch = [Candidate(number, generation, len(candidates) + i, u, self.values(u),
                               run_seeds(d, len(candidates) + i)) for i, u in enumerate(unit)]
            self._record_round(number, generation, batch)
            jobs = {c.ident: [Job(number, c.ident, s, tuple(zip(d.names, c.values)))
                              for s in c.seeds] for c in batch}
            todo = [j for c in batch for j in jobs[c.ident] if self.store.get(j) is None]
            if todo:
                self.engine.run(todo)
            missing = [j for c in batch for j in jobs[c.ident] if self.store.get(j) is None]
            if missing:
                raise CalibrationError(RUNS_MISSING_EXIT, f"{len(missing)} runs of round {number} "
                                       "did not finish (their engine ended without them); the "
                                       "same command goes on from there")
            for c in batch:
                results = [self.store.get(j) for j in jobs[c.ident]]
                good = [r.values for r in results if r is not None and r.ok]
                bad = [r for r in results if r is not None and not r.ok]
                c.failed = len(bad)
                c.reason = bad[0].reason if bad else ""
                c.objectives = _medians(good, self.objective_keys)
                c.patterns = _medians(good, self.pattern_keys)
                failed_runs += c.failed
            if number == 0 and all(c.failed == d.replicates for c in batch):
                raise data_error(f"the simulator failed on every run of the first round: "
                                 f"{batch[0].reason}")
            used += len(batch) * d.replicates
            self._update(state, batch, (d.budget - used) // d.replicates)
            if d.method == "lhs":
                state.finished = "design"
            candidates += batch
            self.progress(f"round {number}: {len(batch)} candidates, {used} of {d.budget} runs"
                          + (f", {failed_runs} failed" if failed_runs else "")
                          + self._progress_note(state))
            number += 1
        return Outcome(d, candidates, state, finished, failed_runs, used)

    def _update(self, state: Any, batch: List[Candidate], left: int) -> None:
        ids = [c.ident for c in batch]
        units = [c.unit for c in batch]
        if self.d.method == "abc":
            kept = abc_smc.update(state, self.abc_settings(), units,
                                  [c.distance for c in batch], left)
            for c, k in zip(batch, kept):
                c.accepted = k
        elif self.d.method == "nsga2":
            nsga2.update(state, nsga2.Nsga2Settings(population=self.d.population), units,
                         [c.objectives for c in batch], ids)
        else:
            pse.update(state, self.grid, units, [c.patterns for c in batch], ids)

    def _progress_note(self, state: Any) -> str:
        if self.d.method == "abc":
            eps = state.epsilon
            return (f"; generation {state.generation}, {len(state.kept)} kept"
                    + (f", tolerance {eps:.4g}" if math.isfinite(eps) else ""))
        if self.d.method in ("pse", "lhs"):
            return f"; {len(state.cells)} cells"
        return ""
