"""The distance of a run from the target: one normalised error per fitted output, the objectives
of the search. A series: the root mean square error over the fitted ticks divided by the target's
spread (its standard deviation there); a value: the relative error. With `log`, both sides are
compared as log(1 + x)."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import List, Sequence, Tuple

from .errors import data_error
from .outputs import MissingOutput, RunOutput
from .target import Target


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

    def of(self, run: RunOutput) -> Tuple[float, ...]:
        """The run's objectives; MissingOutput when it lacks a fitted output."""
        scales = self.scales()
        out = []
        for column, scale in zip(self.target.fit, scales):
            if self.target.kind == "values":
                value = run.values.get(column)
                if value is None:
                    raise MissingOutput(f"no value of {column}")
                sim = _transform([value], self.log, column)[0]
                obs = _transform([self.target.values[column]], self.log, column)[0]
                out.append(abs(sim - obs) / scale)
                continue
            series = run.series.get(column)
            if series is None:
                raise MissingOutput(f"no per-tick column {column}")
            at = {t: i for i, t in enumerate(run.ticks)}
            missing = [t for t in self.target.ticks if t not in at]
            if missing:
                raise MissingOutput(f"{column} has no tick {missing[0]}")
            sim_values = _transform([series[at[t]] for t in self.target.ticks], self.log, column)
            obs_values = _transform(self.target.series[column], self.log, column)
            mse = sum((s - o) ** 2 for s, o in zip(sim_values, obs_values)) / len(obs_values)
            out.append(math.sqrt(mse) / scale)
        return tuple(out)
