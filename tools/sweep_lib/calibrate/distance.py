"""The distance of a run from the target: one normalised error per fitted output, the objectives
of the search. A series: the root mean square error over the fitted ticks divided by the target's
spread (its standard deviation there); a value: the relative error. With `log`, both sides are
compared as log(1 + x).

A candidate run with several seeds is judged on those distances' median (`runs`), or, with the
`series` judge, on the distance of its seeds' median series from the target: a target made of
runs is itself a median series, and like is then compared with like; a candidate whose runs
are merely steadier gains nothing from lying nearer a median than the runs of the truth do. For
that judge each run keeps its error series (divided by the target's spread), averaged over at
most SERIES_POINTS blocks of ticks, so that a run's result stays small."""

from __future__ import annotations

import math
import statistics
from dataclasses import dataclass
from typing import Dict, List, Sequence, Tuple

from .errors import data_error
from .outputs import MissingOutput, RunOutput
from .target import Target

JUDGES = ("runs", "series")
SERIES_POINTS = 200


def blocks(count: int) -> List[int]:
    """The sizes of the blocks a fitted series of `count` ticks is averaged over: equal, the last
    shorter, at most SERIES_POINTS of them."""
    size = -(-count // SERIES_POINTS)
    return [min(size, count - start) for start in range(0, count, size)]


def _transform(values: Sequence[float], log: bool, what: str) -> List[float]:
    if not log:
        return list(values)
    if any(v <= -1 for v in values):
        raise MissingOutput(f"{what}: a value of -1 or below has no log(1 + x)")
    return [math.log1p(v) for v in values]


@dataclass(frozen=True)
class Distance:
    """The objectives of a run against `target`: one per fitted column, in `target.fit` order."""

    target: Target
    log: bool = False

    @property
    def names(self) -> Tuple[str, ...]:
        return self.target.fit

    def scales(self) -> Tuple[float, ...]:
        """What each error is divided by: the target's spread (a series) or its size (a value);
        1 where that is 0, so that a flat or zero target still gives an absolute error."""
        out = []
        for column in self.target.fit:
            try:
                if self.target.kind == "series":
                    ys = _transform(self.target.series[column], self.log, column)
                    mean = sum(ys) / len(ys)
                    scale = math.sqrt(sum((y - mean) ** 2 for y in ys) / len(ys))
                else:
                    scale = abs(_transform([self.target.values[column]], self.log, column)[0])
            except MissingOutput as e:
                raise data_error(f"--target {self.target.path}: {e}") from None
            out.append(scale if scale > 0 else 1.0)
        return tuple(out)

    def residuals(self, run: RunOutput) -> Dict[str, Tuple[float, ...]]:
        """The run's error series (the run less the target, divided by the target's spread or
        size), averaged over `blocks` of the fitted ticks; one error for a value."""
        scales = self.scales()
        out: Dict[str, Tuple[float, ...]] = {}
        for column, scale in zip(self.target.fit, scales):
            if self.target.kind == "values":
                out[column] = (self._value_error(run, column, scale),)
                continue
            sim_values, obs_values = self._series_pair(run, column)
            errors = [(s - o) / scale for s, o in zip(sim_values, obs_values)]
            means, start = [], 0
            for size in blocks(len(errors)):
                means.append(math.fsum(errors[start:start + size]) / size)
                start += size
            out[column] = tuple(means)
        return out

    def judge_series(self, runs: Sequence[Dict[str, Tuple[float, ...]]]) -> List[float]:
        """A candidate's errors under the `series` judge, from its runs' `residuals`: per
        column, the root mean square over the ticks of its runs' median error series (a median
        per block of ticks), each block weighted by its ticks."""
        out = []
        for column in self.target.fit:
            points = list(zip(*(r[column] for r in runs)))
            sizes = (blocks(len(self.target.ticks)) if self.target.kind == "series"
                     else [1] * len(points))
            if len(sizes) != len(points):
                raise MissingOutput(f"{column}: {len(points)} blocks of errors, not "
                                    f"{len(sizes)}")
            square = math.fsum(n * float(statistics.median(p)) ** 2
                               for n, p in zip(sizes, points))
            out.append(math.sqrt(square / sum(sizes)))
        return out

    def _value_error(self, run: RunOutput, column: str, scale: float) -> float:
        value = run.values.get(column)
        if value is None:
            raise MissingOutput(f"no value of {column}")
        sim = _transform([value], self.log, column)[0]
        obs = _transform([self.target.values[column]], self.log, column)[0]
        return (sim - obs) / scale

    def _series_pair(self, run: RunOutput, column: str) -> Tuple[List[float], List[float]]:
        series = run.series.get(column)
        if series is None:
            raise MissingOutput(f"no per-tick column {column}")
        at = {t: i for i, t in enumerate(run.ticks)}
        missing = [t for t in self.target.ticks if t not in at]
        if missing:
            raise MissingOutput(f"{column} has no tick {missing[0]}")
        return (_transform([series[at[t]] for t in self.target.ticks], self.log, column),
                _transform(self.target.series[column], self.log, column))

    def of(self, run: RunOutput) -> Tuple[float, ...]:
        """The run's objectives; MissingOutput when it lacks a fitted output."""
        scales = self.scales()
        out = []
        for column, scale in zip(self.target.fit, scales):
            if self.target.kind == "values":
                out.append(abs(self._value_error(run, column, scale)))
                continue
            sim_values, obs_values = self._series_pair(run, column)
            mse = sum((s - o) ** 2 for s, o in zip(sim_values, obs_values)) / len(obs_values)
            out.append(math.sqrt(mse) / scale)
        return tuple(out)
