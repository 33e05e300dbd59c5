"""Sensitivity of one output column to the design's parameters, and the cells of a heatmap.

Each point's runs (its replicate seeds) are averaged first. An empty output (a kind that never
died out, say) is counted as the run's `ticks` by default: the count did not fall to 0 by the
last tick, so the run's length is a lower bound of when it would; --empty drop leaves such runs
out of their point's mean and --empty VALUE counts them as VALUE.

Sobol: with f the point means of A, B and AB_i (the design's blocks, N rows each), V the
variance of f(A) and f(B) together,
  S1_i = mean(f(B) (f(AB_i) - f(A))) / V              (Saltelli et al. 2010)
  ST_i = mean((f(A) - f(AB_i))^2) / (2 V)             (Jansen 1999)
and 95 % intervals from the 2.5th and 97.5th percentiles of the indices over bootstrap
resamples of the N rows (the same rows of every block in one resample).
Morris: along each trajectory the elementary effect of the parameter a step moves is the change
of the output over the step's share of the parameter's range; mu_star is the mean of their
absolute values, mu their mean and sigma their standard deviation (n - 1) over the
trajectories.
"""

from __future__ import annotations

import math
import statistics
from dataclasses import dataclass
from typing import Any, Callable, Optional, Sequence

from .common import DATA_EXIT, FAILED_EXIT, USAGE_EXIT, fail
from .designs import require_numpy

try:
    import numpy as np
except ImportError:
    pass

DEFAULT_BOOTSTRAP = 1000
# Resamples drawn at once: k x this x N numbers in memory.
BOOTSTRAP_CHUNK = 50

Row = dict[str, str]


class Empty:
    """How an empty output is counted: 'ticks', 'drop' or a number."""

    def __init__(self, text: str) -> None:
        self.text = text
        self.value: Optional[float] = None
        if text in ("ticks", "drop"):
            self.kind = text
            return
        self.kind = "value"
        try:
            self.value = float(text)
        except ValueError:
            fail(USAGE_EXIT, f"--empty {text}: 'ticks', 'drop' or a number")
        if not math.isfinite(self.value):
            fail(USAGE_EXIT, f"--empty {text}: 'ticks', 'drop' or a number")

    def describe(self) -> str:
        if self.kind == "ticks":
            return "counted as the run's ticks"
        if self.kind == "drop":
            return "left out of their point's mean"
        return f"counted as {self.text}"


def value_of(row: Row, output: str, empty: Empty, where: str) -> tuple[Optional[float], bool]:
    """The run's output as a number, None when it is empty and dropped, and whether it was
    empty."""
    text = (row.get(output) or "").strip()
    if text == "":
        if empty.kind == "drop":
            return None, True
        if empty.kind == "value":
            return empty.value, True
        ticks = (row.get("ticks") or "").strip()
        try:
            return float(ticks), True
        except ValueError:
            fail(DATA_EXIT, f"{where}: {output} is empty and there is no ticks column to count "
                            "it as (--empty drop or --empty VALUE)")
    try:
        value = float(text)
    except ValueError:
        fail(DATA_EXIT, f"{where}: {output} is {text!r}, not a number")
    if not math.isfinite(value):
        fail(DATA_EXIT, f"{where}: {output} is {text!r}, not a number")
    return value, False


@dataclass(frozen=True)
class Observation:
    """One run's row: its point, its seed (None when a table has no seeds) and its values."""

    point: int
    seed: Optional[int]
    row: Row


def point_means(runs: Sequence[Observation], points: int, output: str,
                empty: Empty) -> tuple[list[float], list[str]]:
    """The mean output of each of the points 0..points-1 and the '#' lines that say how they
    were made."""
    values: list[list[float]] = [[] for _ in range(points)]
    counts = [0] * points
    empties = 0
    for run in runs:
        point = run.point
        if not 0 <= point < points:
            fail(DATA_EXIT, f"point {point}: the design has points 0 to {points - 1}")
        where = f"point {point}" + (f" seed {run.seed}" if run.seed is not None else "")
        if output not in run.row:
            fail(DATA_EXIT, f"no column {output!r} (columns: {', '.join(run.row)})")
        value, was_empty = value_of(run.row, output, empty, where)
        counts[point] += 1
        empties += was_empty
        if value is not None:
            values[point].append(value)
    absent = [p for p in range(points) if counts[p] == 0]
    if absent:
        listed = ", ".join(f"p{p:04d}" for p in absent[:5])
        more = f" and {len(absent) - 5} more" if len(absent) > 5 else ""
        fail(FAILED_EXIT, f"{len(absent)} of {points} points have no run: {listed}{more}")
    dropped = [p for p in range(points) if not values[p]]
    if dropped:
        fail(DATA_EXIT, f"{len(dropped)} points have only empty {output} (p{dropped[0]:04d} "
                        "first), nothing left to average with --empty drop")
    low, high = min(counts), max(counts)
    total = sum(counts)
    notes = [f"# output {output}, the mean over each point's runs",
             f"# runs per point: {low}" if low == high else
             f"# runs per point: {low} to {high} ({total} runs)",
             f"# empty {output}: {empties} of {total} runs" +
             (f", {empty.describe()}" if empties else "")]
    return [statistics.fmean(v) for v in values], notes


def sobol(means: Sequence[float], n: int, k: int, resamples: int,
          seed: int) -> tuple[list[tuple[float, ...]], float]:
    """Rows (S1, S1_low, S1_high, ST, ST_low, ST_high), one per parameter, and V."""
    require_numpy()
    y = np.asarray(means, dtype=float)
    if y.size != n * (k + 2):
        fail(DATA_EXIT, f"a Sobol design of N = {n} and {k} parameters has {n * (k + 2)} points, "
                        f"not {y.size}")
    a, b = y[:n], y[n: 2 * n]
    ab = y[2 * n:].reshape(k, n)

    def indices(rows: Any) -> tuple[Any, Any, Any]:
        # rows: (m, n) row numbers; every resample takes the same rows of each block.
        fa, fb, fab = a[rows], b[rows], ab[:, rows]
        variance = np.var(np.concatenate([fa, fb], axis=-1), axis=-1)
        with np.errstate(divide="ignore", invalid="ignore"):
            first = np.mean(fb * (fab - fa), axis=-1) / variance
            total = 0.5 * np.mean((fa - fab) ** 2, axis=-1) / variance
        return first, total, variance

    first, total, variance = indices(np.arange(n)[None, :])
    if not variance[0] > 0:
        fail(DATA_EXIT, "the output has the same value at every point: no variance to apportion")
    generator = np.random.Generator(np.random.PCG64(seed))
    firsts, totals = [], []
    for done in range(0, resamples, BOOTSTRAP_CHUNK):
        rows = generator.integers(0, n, size=(min(BOOTSTRAP_CHUNK, resamples - done), n))
        f, t, _ = indices(rows)
        firsts.append(f)
        totals.append(t)
    all_first = np.concatenate(firsts, axis=1)
    all_total = np.concatenate(totals, axis=1)
    # A resample whose outputs are all equal has no indices; it says nothing of the interval.
    f_low, f_high = np.nanpercentile(all_first, [2.5, 97.5], axis=1)
    t_low, t_high = np.nanpercentile(all_total, [2.5, 97.5], axis=1)
    out: list[tuple[float, ...]] = [
        (float(first[i, 0]), float(f_low[i]), float(f_high[i]), float(total[i, 0]),
         float(t_low[i]), float(t_high[i])) for i in range(k)]
    return out, float(variance[0])


def morris(means: Sequence[float], points: Sequence[Sequence[Any]], names: Sequence[str],
           ranges: dict[str, tuple[int, int]]) -> list[tuple[float, ...]]:
    """Rows (mu_star, mu, sigma), one per parameter, from trajectories of k+1 points."""
    k = len(names)
    if len(points) % (k + 1):
        fail(DATA_EXIT, f"{len(points)} points are not trajectories of {k + 1} points")
    effects: dict[str, list[float]] = {name: [] for name in names}
    for start in range(0, len(points), k + 1):
        moved: set[int] = set()
        for j in range(start + 1, start + k + 1):
            changed = [i for i in range(k) if points[j][i] != points[j - 1][i]]
            if len(changed) != 1 or changed[0] in moved:
                fail(DATA_EXIT, f"point {j}: not a step of a Morris trajectory (it must move one "
                                "parameter of the point before, each once per trajectory)")
            i = changed[0]
            moved.add(i)
            low, high = ranges[names[i]]
            step = (points[j][i] - points[j - 1][i]) / (high - low)
            effects[names[i]].append((means[j] - means[j - 1]) / step)
    out: list[tuple[float, ...]] = []
    for name in names:
        e = effects[name]
        out.append((statistics.fmean(abs(x) for x in e), statistics.fmean(e),
                    statistics.stdev(e) if len(e) > 1 else float("nan")))
    return out


@dataclass(frozen=True)
class HeatRun:
    row: Row
    x: Any
    y: Any
    where: str


def heatmap(runs: Sequence[HeatRun], x_of: Callable[[Any], int], y_of: Callable[[Any], int],
            output: str, empty: Empty
            ) -> tuple[dict[tuple[int, int], tuple[Optional[float], int]], int]:
    """Cells keyed (x, y): the median of the runs' outputs and how many runs there are, and the
    count of empty outputs."""
    cells: dict[tuple[int, int], list[float]] = {}
    empties = 0
    for run in runs:
        value, was_empty = value_of(run.row, output, empty, run.where)
        empties += was_empty
        cell = cells.setdefault((x_of(run.x), y_of(run.y)), [])
        if value is not None:
            cell.append(value)
    return {key: (statistics.median(v) if v else None, len(v))
            for key, v in cells.items()}, empties
