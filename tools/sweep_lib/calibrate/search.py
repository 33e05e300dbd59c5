"""A calibration's definition and its one loop: propose a generation's candidates, run each with
its seeds, judge them, take them into the method's state, until the budget is spent or the
method is done.

The loop is a function of the definition and of the runs' results alone: the candidates of every
round follow from the design seed and the results before them. For nsga2 a round also runs the
surviving candidates again with new seeds (up to --max-seeds), so that a candidate's errors are
the medians over every seed it has run and a lucky draw does not keep it in the elite; the last
round tops the best of the last population up to --final-seeds. A search run again replays its
rounds from the results it finds, runs what is missing and goes on, so a search killed at any
moment ends as one never stopped, whatever the engine or the number of runs at once."""

from __future__ import annotations

import json
import math
import statistics
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np

from . import abc_smc, nsga2, pse
from .definition import Definition, final_count
from .errors import CalibrationError, data_error, usage_error
from ..common import write_atomically
from .outputs import MissingOutput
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
    # The round each seed ran in (a survivor's later seeds run in later rounds), and the
    # results of the seeds whose runs succeeded.
    rounds: List[int] = field(default_factory=list)
    good: List[Dict[str, float]] = field(default_factory=list)
    # Their error series, under the series judge.
    good_series: List[Dict[str, Tuple[float, ...]]] = field(default_factory=list)

    def jobs(self, names: Sequence[str]) -> List[Job]:
        params = tuple(zip(names, self.values))
        return [Job(r, self.ident, s, params) for r, s in zip(self.rounds, self.seeds)]

    def seed_distances(self, keys: Sequence[str]) -> List[float]:
        """Each successful seed's root sum of squares of its errors."""
        return [math.sqrt(sum(r[k] ** 2 for k in keys)) for r in self.good]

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


def run_seeds(definition: Definition, ident: int, count: Optional[int] = None,
              first: int = 0) -> List[int]:
    """A candidate's seeds `first` to `first + count` (default its first --replicates), its own
    (distinct from every other's but for a chance in 2^64); the stream is the same however
    many are drawn, so a survivor's later seeds follow its first."""
    count = definition.replicates if count is None else count
    state = np.random.SeedSequence([definition.design_seed, 2**32, ident]).generate_state(
        2 * (first + count), dtype=np.uint32)
    return [int(state[2 * i]) << 31 | int(state[2 * i + 1]) >> 1
            for i in range(first, first + count)]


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

    def _record_round(self, number: int, generation: int, candidates: List[Candidate],
                      again: Sequence[Tuple[Candidate, List[int]]] = ()) -> None:
        """The round's candidates (and the new seeds of those run again), written before any of
        their runs: a job reads its parameters there, and a search run again checks that it
        proposes the same."""
        if self.directory is None:
            return
        entries: List[Dict[str, Any]] = [{"id": c.ident, "values": c.values, "seeds": c.seeds}
                                         for c in candidates]
        entries += [{"id": c.ident, "values": c.values, "seeds": seeds, "again": True}
                    for c, seeds in again]
        data = {"round": number, "generation": generation, "candidates": entries}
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
        final_done = False
        while True:
            finished = getattr(state, "finished", "")
            if finished:
                break
            generation = getattr(state, "generation", number)
            again: List[Tuple[Candidate, List[int]]] = []
            if d.method == "nsga2" and number > 0:
                again = self._again(state, candidates)
            spare = d.budget - used - sum(len(s) for _, s in again) - self._reserve()
            room = spare // d.replicates
            if room < 1:
                if d.method == "nsga2" and not final_done and number > 0:
                    final_done = True
                    again = self._final(state, candidates, d.budget - used)
                    if again:
                        self._evaluate(number, generation, [], again)
                        used += sum(len(s) for _, s in again)
                        self._rescore(state, [c for c, _ in again])
                        self.progress(f"round {number}: the best {len(again)} run again, "
                                      f"{used} of {d.budget} runs")
                        number += 1
                finished = "budget"
                break
            unit = self._propose(state, _rng(d, number), room)
            batch = [Candidate(number, generation, len(candidates) + i, u, self.values(u),
                               run_seeds(d, len(candidates) + i)) for i, u in enumerate(unit)]
            for c in batch:
                c.rounds = [number] * len(c.seeds)
            self._evaluate(number, generation, batch, again)
            failed_runs += sum(c.failed for c in batch)
            if number == 0 and all(c.failed == d.replicates for c in batch):
                raise data_error(f"the simulator failed on every run of the first round: "
                                 f"{batch[0].reason}")
            used += len(batch) * d.replicates + sum(len(s) for _, s in again)
            if again:
                self._rescore(state, [c for c, _ in again])
            self._update(state, batch, (d.budget - used) // d.replicates)
            if d.method == "lhs":
                state.finished = "design"
            candidates += batch
            self.progress(f"round {number}: {len(batch)} candidates"
                          + (f" and {len(again)} run again" if again else "")
                          + f", {used} of {d.budget} runs"
                          + (f", {failed_runs} failed" if failed_runs else "")
                          + self._progress_note(state))
            number += 1
        failed_runs = sum(c.failed for c in candidates)
        return Outcome(d, candidates, state, finished, failed_runs, used)

    def _evaluate(self, number: int, generation: int, batch: List[Candidate],
                  again: List[Tuple[Candidate, List[int]]]) -> None:
        """The round's runs: the new candidates' seeds and the new seeds of those run again;
        each candidate then judged on the medians over all its seeds."""
        d = self.d
        for c, seeds in again:
            c.seeds += seeds
            c.rounds += [number] * len(seeds)
        self._record_round(number, generation, batch, again)
        params = {c.ident: tuple(zip(d.names, c.values)) for c in batch}
        params.update({c.ident: tuple(zip(d.names, c.values)) for c, _ in again})
        jobs = [Job(number, c.ident, s, params[c.ident]) for c in batch for s in c.seeds]
        jobs += [Job(number, c.ident, s, params[c.ident]) for c, seeds in again for s in seeds]
        todo = [j for j in jobs if self.store.get(j) is None]
        if todo:
            self.engine.run(todo)
        missing = [j for j in jobs if self.store.get(j) is None]
        if missing:
            raise CalibrationError(RUNS_MISSING_EXIT, f"{len(missing)} runs of round {number} "
                                   "did not finish (their engine ended without them); the "
                                   "same command goes on from there")
        for c in batch + [c for c, _ in again]:
            results = [self.store.get(j) for j in c.jobs(d.names)]
            c.good = [r.values for r in results if r is not None and r.ok]
            bad = [r for r in results if r is not None and not r.ok]
            c.failed = len(bad)
            c.reason = bad[0].reason if bad else ""
            c.objectives = _medians(c.good, self.objective_keys)
            if d.judge == "series" and c.good:
                c.good_series = [r.series for r in results if r is not None and r.ok]
                c.objectives = self._series_objectives(c)
            c.patterns = _medians(c.good, self.pattern_keys)

    def _series_objectives(self, c: Candidate) -> List[float]:
        distance = self.evaluation.distance
        assert distance is not None
        try:
            return distance.judge_series(c.good_series)
        except (KeyError, MissingOutput) as e:
            raise usage_error(f"candidate {c.ident}: a run's result has no error series of "
                              f"{e} (made by another version of the tool?); --fresh starts "
                              "over") from None

    def _again(self, state: Any, candidates: List[Candidate]) -> List[Tuple[Candidate, List[int]]]:
        """The survivors with fewer than --max-seeds seeds, each to run one more."""
        out = []
        for ident in state.ids:
            c = candidates[ident]
            if len(c.seeds) < self.d.max_seeds:
                out.append((c, run_seeds(self.d, ident, 1, len(c.seeds))))
        return out

    def _final_order(self, state: Any, candidates: List[Candidate]) -> List[Candidate]:
        """The last population's best by the root sum of squares of their errors."""
        population = [candidates[i] for i in state.ids]
        ranked = sorted(population, key=lambda c: (c.distance if c.distance is not None
                                                   else math.inf, c.ident))
        return ranked[:final_count(self.d.population)]

    def _reserve(self) -> int:
        return self.d.final_reserve()

    def _final(self, state: Any, candidates: List[Candidate],
               left: int) -> List[Tuple[Candidate, List[int]]]:
        """The best of the last population topped up to --final-seeds, as far as the budget
        goes, so that the answer is chosen among candidates judged on many seeds."""
        out = []
        for c in self._final_order(state, candidates):
            want = min(self.d.final_seeds - len(c.seeds), left)
            if want > 0:
                out.append((c, run_seeds(self.d, c.ident, want, len(c.seeds))))
                left -= want
        return out

    def _rescore(self, state: Any, again: List[Candidate]) -> None:
        nsga2.rescore(state, {c.ident: c.objectives for c in again})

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
