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
from dataclasses import dataclass, field
from typing import Any, Callable, Optional, Sequence

from .common import DATA_EXIT, FAILED_EXIT, USAGE_EXIT, SweepError, fail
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


@dataclass
class Replicates:
    """An output at every point of a design and every replicate: values[p, r], NaN where the
    point has no r-th run. Replicate r is one seed at every point (common random numbers) in a
    sweep or a table with a `seed` column, else the point's r-th row."""

    values: Any
    notes: list[str]

    def means(self) -> list[float]:
        return [float(v) for v in np.nanmean(self.values, axis=1)]


def replicates(runs: Sequence[Observation], points: int, output: str,
               empty: Empty) -> Replicates:
    """The output of each run by point and replicate, and the '#' lines that say how it was
    made (runs per point, empty outputs)."""
    require_numpy()
    cells: list[list[tuple[Optional[int], float]]] = [[] for _ in range(points)]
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
            cells[point].append((run.seed, value))
    absent = [p for p in range(points) if counts[p] == 0]
    if absent:
        listed = ", ".join(f"p{p:04d}" for p in absent[:5])
        more = f" and {len(absent) - 5} more" if len(absent) > 5 else ""
        fail(FAILED_EXIT, f"{len(absent)} of {points} points have no run: {listed}{more}")
    dropped = [p for p in range(points) if not cells[p]]
    if dropped:
        fail(DATA_EXIT, f"{len(dropped)} points have only empty {output} (p{dropped[0]:04d} "
                        "first), nothing left to average with --empty drop")
    seeds = sorted({seed for cell in cells for seed, _ in cell if seed is not None})
    if seeds and any(seed is None for cell in cells for seed, _ in cell):
        fail(DATA_EXIT, "some rows have a seed and some have none")
    column = {seed: i for i, seed in enumerate(seeds)}
    width = len(seeds) if seeds else max(len(cell) for cell in cells)
    values = np.full((points, width), np.nan)
    for p, cell in enumerate(cells):
        for r, (seed, value) in enumerate(cell):
            at = column[seed] if seed is not None else r
            if not np.isnan(values[p, at]):
                fail(DATA_EXIT, f"point {p} has seed {seed} twice")
            values[p, at] = value
    low, high = min(counts), max(counts)
    total = sum(counts)
    notes = [f"# output {output}, each point's runs its replicates"
             + (" (paired by seed across points)" if seeds else ""),
             f"# runs per point: {low}" if low == high else
             f"# runs per point: {low} to {high} ({total} runs)",
             f"# empty {output}: {empties} of {total} runs" +
             (f", {empty.describe()}" if empties else "")]
    return Replicates(values, notes)


def skipped_note(runs: Sequence[Observation]) -> Optional[str]:
    """How many runs skipped creations (a full heap: this build skips what the original would
    have ended the run on), as a '#' line; None when the rows do not say."""
    counted = [r for r in runs if "skipped_creations" in r.row]
    if not counted:
        return None
    some = sum(1 for r in counted if (r.row["skipped_creations"] or "0").strip() not in ("0", ""))
    return (f"# skipped creations: {some} of {len(counted)} runs had some (a full heap; the "
            "original program would have ended those runs there)")


def point_means(runs: Sequence[Observation], points: int, output: str,
                empty: Empty) -> tuple[list[float], list[str]]:
    """The mean output of each of the points 0..points-1 and the '#' lines that say how they
    were made."""
    table = replicates(runs, points, output, empty)
    return table.means(), table.notes


def _mean_var(x: Any) -> tuple[Any, Any, Any]:
    """Over the last axis, NaN aside: the mean, the variance (n - 1; 0 with fewer than two
    values) and the count."""
    count = (~np.isnan(x)).sum(axis=-1)
    with np.errstate(invalid="ignore", divide="ignore"):
        mean = np.nansum(x, axis=-1) / count
        square = np.nansum((x - mean[..., None]) ** 2, axis=-1)
        var = np.where(count >= 2, square / np.maximum(count - 1, 1), 0.0)
    return mean, var, count


def _paired(x: Any, y: Any) -> tuple[Any, Any, Any, Any]:
    """x and y where both are there: their means, covariance (n - 1; 0 with fewer than two)
    and count, over the last axis."""
    both = ~(np.isnan(x) | np.isnan(y))
    x = np.where(both, x, np.nan)
    y = np.where(both, y, np.nan)
    count = both.sum(axis=-1)
    with np.errstate(invalid="ignore", divide="ignore"):
        mx = np.nansum(x, axis=-1) / count
        my = np.nansum(y, axis=-1) / count
        cross = np.nansum((x - mx[..., None]) * (y - my[..., None]), axis=-1)
        cov = np.where(count >= 2, cross / np.maximum(count - 1, 1), 0.0)
    return mx, my, cov, count


@dataclass
class RowTerms:
    """What each row j of a Sobol design adds to the estimators, with the seeds' noise taken
    out: every product of two mean responses f(x) f(x') is estimated without bias by
    mean(y) mean(y') - cov(y, y') / n over the n replicates both points have (cov 0 with one),
    so that replicates of one seed at two points (common random numbers) are no harm."""

    square: Any  # (N,): (f(A)^2 + f(B)^2) / 2
    level: Any   # (N,): (f(A) + f(B)) / 2
    first: Any   # (k, N): f(B) (f(AB_i) - f(A))            (Saltelli et al. 2010)
    change: Any  # (k, N): f(AB_i) - f(A), to centre f(B) by
    total: Any   # (k, N): (f(A) - f(AB_i))^2                (Jansen 1999)
    noise: Any   # (N,): sum of the within-point variances of the row's points
    noisy: Any   # (N,): how many of its points have two replicates or more


def row_terms(values: Any, n: int, k: int) -> RowTerms:
    a, b = values[:n], values[n: 2 * n]
    ab = values[2 * n: (2 + k) * n].reshape(k, n, -1)
    # The variance of f over the points of A and B: each point's mean, less the noise of that
    # mean about the seed's mean over all points (the seed's effect shared by every point, with
    # common random numbers, cancels in the spread of the points).
    with np.errstate(invalid="ignore"):
        seed_level = np.nanmean(values[: 2 * n], axis=0)
    m_a, ve_a, n_a = _mean_var(a - seed_level)
    m_b, ve_b, n_b = _mean_var(b - seed_level)
    ma, _, _ = _mean_var(a)
    mb, _, _ = _mean_var(b)
    square = (ma ** 2 + mb ** 2) / 2 - (ve_a / n_a + ve_b / n_b) / 2
    level = (ma + mb) / 2
    mean_b, mean_g, cov_bg, n_bg = _paired(np.broadcast_to(b, ab.shape), ab - a)
    first = mean_b * mean_g - cov_bg / n_bg
    mean_d, var_d, n_d = _mean_var(a - ab)
    total = mean_d ** 2 - var_d / n_d
    points = np.concatenate([a[None], b[None], ab])  # (k + 2, N, R)
    _, var_p, n_p = _mean_var(points)
    noisy = (n_p >= 2).sum(axis=0)
    noise = np.where(n_p >= 2, var_p, 0.0).sum(axis=0)
    return RowTerms(square, level, first, mean_g, total, noise, noisy)


def estimates(terms: RowTerms, weights: Any) -> tuple[Any, Any, Any, Any, Any]:
    """S1, ST (k, m), V, the mean within-point variance and the noise share (m,) for m
    weightings of the rows (the whole design, a jackknife's, a bootstrap's)."""
    w = np.asarray(weights, dtype=float)
    total_w = w.sum(axis=1)
    level = w @ terms.level / total_w
    variance = w @ terms.square / total_w - level ** 2
    with np.errstate(divide="ignore", invalid="ignore"):
        # f(B) about the mean response's mean: the same expectation (f(AB_i) - f(A) has mean 0),
        # far less spread when the output's mean is large against its variation.
        first = ((terms.first @ w.T) - level * (terms.change @ w.T)) / total_w / variance
        total = 0.5 * (terms.total @ w.T) / total_w / variance
        within = (w @ terms.noise) / (w @ terms.noisy)
        share = within / (variance + within)
    return first, total, variance, within, share


@dataclass
class SobolResult:
    names: list[str]
    first: list[tuple[float, float, float]]  # estimate, low, high
    total: list[tuple[float, float, float]]
    variance: float
    within: float                   # the mean within-point variance of a run; NaN: no replicates
    noise_share: tuple[float, float, float]
    method: str                     # how the intervals were made
    second: list[tuple[int, int, float, float, float]] = field(default_factory=list)

    def rows(self) -> list[tuple[float, ...]]:
        return [(*f, *t) for f, t in zip(self.first, self.total)]


def t_quantile(dof: float) -> float:
    from scipy.stats import t
    return float(t.ppf(0.975, dof)) if dof >= 1 else float("inf")


def pair_terms(values: Any, n: int, k: int) -> tuple[list[tuple[int, int]], Any]:
    """For a design of second order (the k blocks BA_i, B with column i from A, after the
    AB_i): for each pair i < j, each row's (f(BA_i) - f(AB_j))^2 with the noise taken out; BA_i
    and AB_j share the columns i and j alone, so half its mean is V less the closed variance of
    the pair (Jansen's form of Saltelli 2002's estimator); then for each i (f(BA_i) - f(A))^2,
    of V less the first-order variance."""
    a = values[:n]
    ab = values[2 * n: (2 + k) * n].reshape(k, n, -1)
    ba = values[(2 + k) * n: (2 + 2 * k) * n].reshape(k, n, -1)
    pairs = [(i, j) for i in range(k) for j in range(i + 1, k)]
    rows = []
    for i, j in pairs:
        mean_d, var_d, n_d = _mean_var(ba[i] - ab[j])
        rows.append(mean_d ** 2 - var_d / n_d)
    # And each parameter's first-order variance in the same form (BA_i shares column i alone
    # with A), so that the pair's closed variance less both has errors that cancel.
    for i in range(k):
        mean_d, var_d, n_d = _mean_var(ba[i] - a)
        rows.append(mean_d ** 2 - var_d / n_d)
    return pairs, np.array(rows).reshape(len(pairs) + k, n)


def all_estimates(terms: RowTerms, pairs: Optional[tuple[list[tuple[int, int]], Any]],
                  weights: Any) -> tuple[Any, Any]:
    """(every index as rows of (q, m): S1, ST, the noise share, then S2 of each pair; V (m,))
    for m weightings of the rows."""
    first, total, variance, _, share = estimates(terms, weights)
    stacked = [first, total, share[None]]
    if pairs is not None:
        w = np.asarray(weights, dtype=float)
        total_w = w.sum(axis=1)
        with np.errstate(divide="ignore", invalid="ignore"):
            closed = variance - 0.5 * (pairs[1] @ w.T) / total_w
            count = len(pairs[0])
            second = np.array([(closed[p] - closed[count + i] - closed[count + j]) / variance
                               for p, (i, j) in enumerate(pairs[0])]).reshape(-1, w.shape[0])
        stacked.append(second)
    return np.concatenate(stacked), variance


def sobol(values: Any, n: int, k: int, scrambles: int, resamples: int,
          seed: int, second_order: bool = False) -> SobolResult:
    """Sobol indices of the mean response with 95 % intervals. With independent scrambles of
    the design (scrambles > 1), the interval is a t interval of the jackknife over the scrambles
    (each left out in turn), widened by the jackknife over the replicates when there are three
    or more (their noise is shared by the scrambles under common random numbers), the degrees
    of freedom by Satterthwaite's rule. With one scramble, percentiles of bootstrap resamples
    of the N rows: those measure random sampling's error, which overstates a Sobol sequence's.
    With `second_order` (a design of N(2k+2) points) also S2 of every pair."""
    require_numpy()
    values = np.asarray(values, dtype=float)
    if values.ndim == 1:
        values = values[:, None]
    blocks = 2 + 2 * k if second_order else 2 + k
    if values.shape[0] != n * blocks:
        fail(DATA_EXIT, f"a Sobol design of N = {n} and {k} parameters has {n * blocks} points, "
                        f"not {values.shape[0]}")

    def stats(data: Any, weights: Any) -> tuple[Any, Any]:
        return all_estimates(row_terms(data, n, k),
                             pair_terms(data, n, k) if second_order else None, weights)

    whole = np.ones((1, n))
    point_m, variance = stats(values, whole)
    terms = row_terms(values, n, k)
    _, _, _, within, _ = estimates(terms, whole)
    if not variance[0] > 0:
        fail(DATA_EXIT, "the output has the same value at every point: no variance to apportion"
             if np.nanvar(values[: 2 * n]) == 0 else
             "the seeds' noise is all the output's variance at the points: the mean response "
             "has none left to apportion (more replicates, or a larger N)")
    point = point_m[:, 0]
    replicate_count = values.shape[1]
    if scrambles > 1:
        group = np.arange(n) // (n // scrambles)
        leave_out = (group[None, :] != np.arange(scrambles)[:, None]).astype(float)
        jack, _ = stats(values, leave_out)
        var_s = (scrambles - 1) / scrambles * ((jack - jack.mean(axis=1, keepdims=True)) ** 2
                                               ).sum(axis=1)
        var_r = np.zeros_like(var_s)
        if replicate_count >= 3:
            jr = np.array([stats(np.delete(values, r, axis=1), whole)[0][:, 0]
                           for r in range(replicate_count)]).T
            var_r = (replicate_count - 1) / replicate_count * (
                (jr - jr.mean(axis=1, keepdims=True)) ** 2).sum(axis=1)
        with np.errstate(divide="ignore", invalid="ignore"):
            dof = (var_s + var_r) ** 2 / (var_s ** 2 / (scrambles - 1) + (
                var_r ** 2 / (replicate_count - 1) if replicate_count >= 3 else 0.0))
        dof = np.where(np.isfinite(dof), dof, scrambles - 1)
        half = np.array([t_quantile(d) for d in dof]) * np.sqrt(var_s + var_r)
        low, high = point - half, point + half
        method = (f"t intervals of the jackknife over the design's {scrambles} independent "
                  "scrambles" + (f" and over the {replicate_count} replicates"
                                 if replicate_count >= 3 else ""))
    else:
        generator = np.random.Generator(np.random.PCG64(seed))
        draws = []
        for done in range(0, resamples, BOOTSTRAP_CHUNK):
            rows_drawn = generator.integers(0, n, size=(min(BOOTSTRAP_CHUNK, resamples - done), n))
            w = np.zeros((rows_drawn.shape[0], n))
            np.add.at(w, (np.arange(rows_drawn.shape[0])[:, None], rows_drawn), 1.0)
            draws.append(stats(values, w)[0])
        every = np.concatenate(draws, axis=1)
        # A resample whose outputs are all equal has no indices; it says nothing of the interval.
        with np.errstate(invalid="ignore"):
            low, high = np.nanpercentile(every, [2.5, 97.5], axis=1)
        method = (f"percentiles of {resamples} bootstrap resamples of the N rows (one scramble: "
                  "random sampling's error, wider than the design's)")
    triples = [(float(point[i]), float(low[i]), float(high[i])) for i in range(len(point))]
    result = SobolResult([], triples[:k], triples[k: 2 * k], float(variance[0]),
                         float(within[0]), triples[2 * k], method)
    if second_order:
        pairs = [(i, j) for i in range(k) for j in range(i + 1, k)]
        result.second = [(i, j, *triples[2 * k + 1 + p]) for p, (i, j) in enumerate(pairs)]
    return result


def sub_design(values: Any, n: int, k: int, scrambles: int, per: int, blocks: int) -> Any:
    """The design's first `per` rows of each scramble, every block, in the same layout."""
    rows_per = n // scrambles
    keep = np.concatenate([np.arange(s * rows_per, s * rows_per + per)
                           for s in range(scrambles)])
    return np.concatenate([values[b * n + keep] for b in range(blocks)])


def convergence(values: Any, n: int, k: int, scrambles: int, resamples: int, seed: int,
                second_order: bool) -> list[tuple[int, SobolResult]]:
    """The indices over growing prefixes of the design: the first 2^j rows of each scramble
    (each prefix of a Sobol sequence of 2^j points is itself balanced), from 4 a scramble (or
    the smallest that has an interval) up to the whole design."""
    require_numpy()
    values = np.asarray(values, dtype=float)
    if values.ndim == 1:
        values = values[:, None]
    blocks = 2 + 2 * k if second_order else 2 + k
    rows_per = n // scrambles
    out: list[tuple[int, SobolResult]] = []
    per = 4 if rows_per >= 4 else rows_per
    while per <= rows_per:
        part = sub_design(values, n, k, scrambles, per, blocks)
        try:
            out.append((per * scrambles, sobol(part, per * scrambles, k, scrambles, resamples,
                                               seed, second_order)))
        except SweepError as e:
            if e.code != DATA_EXIT:
                raise
        per *= 2
    return out


@dataclass
class MorrisResult:
    names: list[str]
    rows: list[tuple[float, ...]]  # mu_star, mu, sigma, mu_star_low, mu_star_high, noise_floor
    noisy: bool                    # whether any point had two replicates or more


MORRIS_COLUMNS = "parameter,mu_star,mu,sigma,mu_star_low,mu_star_high,noise_floor"


def morris(values: Any, points: Sequence[Sequence[Any]], names: Sequence[str],
           ranges: dict[str, tuple[int, int]], resamples: int = DEFAULT_BOOTSTRAP,
           seed: int = 0) -> MorrisResult:
    """Per parameter, from trajectories of k+1 points: mu_star, mu, sigma of the elementary
    effects; mu_star's 95 % interval (percentiles of bootstrap resamples of the trajectories,
    which are drawn independently); and the noise floor, the standard error an effect has from
    the seeds alone (the spread between seeds of the output's change over the step, over the
    square root of the replicates, per whole range), NaN without replicates."""
    require_numpy()
    values = np.asarray(values, dtype=float)
    if values.ndim == 1:
        values = values[:, None]
    means = np.nanmean(values, axis=1)
    k = len(names)
    if len(points) % (k + 1):
        fail(DATA_EXIT, f"{len(points)} points are not trajectories of {k + 1} points")
    trajectories = len(points) // (k + 1)
    effects = np.zeros((k, trajectories))
    floors: list[list[float]] = [[] for _ in range(k)]
    for t, start in enumerate(range(0, len(points), k + 1)):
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
            effects[i, t] = (means[j] - means[j - 1]) / step
            _, var_d, n_d = _mean_var(values[j] - values[j - 1])
            if n_d >= 2:
                floors[i].append(float(var_d) / float(n_d) / step ** 2)
    generator = np.random.Generator(np.random.PCG64(seed))
    drawn = generator.integers(0, trajectories, size=(resamples, trajectories))
    boot = np.abs(effects)[:, drawn].mean(axis=2)  # (k, resamples)
    star_low, star_high = np.percentile(boot, [2.5, 97.5], axis=1)
    rows: list[tuple[float, ...]] = []
    for i in range(k):
        e = effects[i]
        rows.append((float(np.mean(np.abs(e))), float(np.mean(e)),
                     float(np.std(e, ddof=1)) if trajectories > 1 else float("nan"),
                     float(star_low[i]), float(star_high[i]),
                     math.sqrt(statistics.fmean(floors[i])) if floors[i] else float("nan")))
    return MorrisResult(list(names), rows, any(floors))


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


PRCC_COLUMNS = "parameter,PRCC,PRCC_low,PRCC_high,p_value"


def ranks(x: Any) -> Any:
    """Average ranks (ties share theirs), 1..n."""
    from scipy.stats import rankdata
    return rankdata(x)


def prcc(means: Sequence[float], points: Sequence[Sequence[Any]],
         names: Sequence[str]) -> list[tuple[float, ...]]:
    """Partial rank correlation of the output with each parameter, the others' ranks held out
    (the correlation of the residuals of both ranks regressed on the others'), with the 95 %
    interval of Fisher's z (standard error 1 / sqrt(n - 3 - (k - 1))) and the p-value of its
    t statistic (n - 2 - (k - 1) degrees of freedom). Rows (PRCC, low, high, p)."""
    require_numpy()
    from scipy.stats import t as student
    y = ranks(np.asarray(means, dtype=float))
    x = np.column_stack([ranks(np.asarray([p[i] for p in points], dtype=float))
                         for i in range(len(names))])
    n, k = x.shape
    dof = n - 2 - (k - 1)
    if dof < 2:
        fail(DATA_EXIT, f"{n} points for partial rank correlations of {k} parameters: at least "
                        f"{k + 3} are needed")
    if np.ptp(y) == 0:
        fail(DATA_EXIT, "the output has the same value at every point: nothing to correlate")
    out: list[tuple[float, ...]] = []
    for i in range(k):
        others = np.column_stack([np.ones(n), np.delete(x, i, axis=1)])
        rx = x[:, i] - others @ np.linalg.lstsq(others, x[:, i], rcond=None)[0]
        ry = y - others @ np.linalg.lstsq(others, y, rcond=None)[0]
        scale = math.sqrt(float(rx @ rx) * float(ry @ ry))
        r = float(rx @ ry) / scale if scale > 0 else 0.0
        r = max(-0.999999, min(0.999999, r))
        half = 1.959964 / math.sqrt(max(n - 3 - (k - 1), 1))
        z = math.atanh(r)
        statistic = r * math.sqrt(dof / (1 - r * r))
        p_value = float(2 * student.sf(abs(statistic), dof))
        out.append((r, math.tanh(z - half), math.tanh(z + half), p_value))
    return out
