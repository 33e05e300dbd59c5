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

import math
import statistics

from .common import Fail, DATA_EXIT, FAILED_EXIT, USAGE_EXIT
from .designs import Numpy

DEFAULT_BOOTSTRAP = 1000
# Resamples drawn at once: k x this x N numbers in memory.
BOOTSTRAP_CHUNK = 50


class Empty:
    """How an empty output is counted: 'ticks', 'drop' or a number."""

    def __init__(self, text):
        self.text = text
        if text in ("ticks", "drop"):
            self.kind, self.value = text, None
        else:
            try:
                self.kind, self.value = "value", float(text)
            except ValueError:
                Fail(USAGE_EXIT, f"--empty {text}: 'ticks', 'drop' or a number")
            if not math.isfinite(self.value):
                Fail(USAGE_EXIT, f"--empty {text}: 'ticks', 'drop' or a number")

    def Describe(self):
        if self.kind == "ticks":
            return "counted as the run's ticks"
        if self.kind == "drop":
            return "left out of their point's mean"
        return f"counted as {self.text}"


def Value(row, output, empty, where):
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
            Fail(DATA_EXIT, f"{where}: {output} is empty and there is no ticks column to count "
                            "it as (--empty drop or --empty VALUE)")
    try:
        value = float(text)
    except ValueError:
        Fail(DATA_EXIT, f"{where}: {output} is {text!r}, not a number")
    if not math.isfinite(value):
        Fail(DATA_EXIT, f"{where}: {output} is {text!r}, not a number")
    return value, False


def PointMeans(runs, points, output, empty):
    """runs: (point, seed or None, row dict). The mean output of each of the points 0..points-1
    and the '#' lines that say how they were made."""
    values = [[] for _ in range(points)]
    counts = [0] * points
    empties = 0
    for point, seed, row in runs:
        if not 0 <= point < points:
            Fail(DATA_EXIT, f"point {point}: the design has points 0 to {points - 1}")
        where = f"point {point}" + (f" seed {seed}" if seed is not None else "")
        if output not in row:
            Fail(DATA_EXIT, f"no column {output!r} (columns: {', '.join(row)})")
        value, was_empty = Value(row, output, empty, where)
        counts[point] += 1
        empties += was_empty
        if value is not None:
            values[point].append(value)
    absent = [p for p in range(points) if counts[p] == 0]
    if absent:
        listed = ", ".join(f"p{p:04d}" for p in absent[:5])
        more = f" and {len(absent) - 5} more" if len(absent) > 5 else ""
        Fail(FAILED_EXIT, f"{len(absent)} of {points} points have no run: {listed}{more}")
    dropped = [p for p in range(points) if not values[p]]
    if dropped:
        Fail(DATA_EXIT, f"{len(dropped)} points have only empty {output} (p{dropped[0]:04d} "
                        "first), nothing left to average with --empty drop")
    low, high = min(counts), max(counts)
    total = sum(counts)
    notes = [f"# output {output}, the mean over each point's runs",
             f"# runs per point: {low}" if low == high else
             f"# runs per point: {low} to {high} ({total} runs)",
             f"# empty {output}: {empties} of {total} runs" +
             (f", {empty.Describe()}" if empties else "")]
    return [statistics.fmean(v) for v in values], notes


def Sobol(means, n, k, resamples, seed):
    """Rows (S1, S1_low, S1_high, ST, ST_low, ST_high), one per parameter, and V."""
    numpy, _ = Numpy()
    y = numpy.asarray(means, dtype=float)
    if y.size != n * (k + 2):
        Fail(DATA_EXIT, f"a Sobol design of N = {n} and {k} parameters has {n * (k + 2)} points, "
                        f"not {y.size}")
    a, b = y[:n], y[n : 2 * n]
    ab = y[2 * n :].reshape(k, n)

    def Indices(rows):
        # rows: (m, n) row numbers; every resample takes the same rows of each block.
        fa, fb, fab = a[rows], b[rows], ab[:, rows]
        variance = numpy.var(numpy.concatenate([fa, fb], axis=-1), axis=-1)
        with numpy.errstate(divide="ignore", invalid="ignore"):
            first = numpy.mean(fb * (fab - fa), axis=-1) / variance
            total = 0.5 * numpy.mean((fa - fab) ** 2, axis=-1) / variance
        return first, total, variance

    first, total, variance = Indices(numpy.arange(n)[None, :])
    if not variance[0] > 0:
        Fail(DATA_EXIT, "the output has the same value at every point: no variance to apportion")
    generator = numpy.random.Generator(numpy.random.PCG64(seed))
    firsts, totals = [], []
    for done in range(0, resamples, BOOTSTRAP_CHUNK):
        rows = generator.integers(0, n, size=(min(BOOTSTRAP_CHUNK, resamples - done), n))
        f, t, _ = Indices(rows)
        firsts.append(f)
        totals.append(t)
    firsts = numpy.concatenate(firsts, axis=1)
    totals = numpy.concatenate(totals, axis=1)
    # A resample whose outputs are all equal has no indices; it says nothing of the interval.
    f_low, f_high = numpy.nanpercentile(firsts, [2.5, 97.5], axis=1)
    t_low, t_high = numpy.nanpercentile(totals, [2.5, 97.5], axis=1)
    rows = [(first[i, 0], f_low[i], f_high[i], total[i, 0], t_low[i], t_high[i]) for i in range(k)]
    return rows, float(variance[0])


def Morris(means, points, names, ranges):
    """Rows (mu_star, mu, sigma), one per parameter, from trajectories of k+1 points."""
    k = len(names)
    if len(points) % (k + 1):
        Fail(DATA_EXIT, f"{len(points)} points are not trajectories of {k + 1} points")
    effects = {name: [] for name in names}
    for start in range(0, len(points), k + 1):
        moved = set()
        for j in range(start + 1, start + k + 1):
            changed = [i for i in range(k) if points[j][i] != points[j - 1][i]]
            if len(changed) != 1 or changed[0] in moved:
                Fail(DATA_EXIT, f"point {j}: not a step of a Morris trajectory (it must move one "
                                "parameter of the point before, each once per trajectory)")
            i = changed[0]
            moved.add(i)
            low, high = ranges[names[i]]
            step = (points[j][i] - points[j - 1][i]) / (high - low)
            effects[names[i]].append((means[j] - means[j - 1]) / step)
    rows = []
    for name in names:
        e = effects[name]
        rows.append((statistics.fmean(abs(x) for x in e), statistics.fmean(e),
                     statistics.stdev(e) if len(e) > 1 else float("nan")))
    return rows


def Heatmap(runs, x_of, y_of, output, empty):
    """runs: (row dict, x value, y value). Cells keyed (x, y): the median of the runs' outputs
    and how many runs there are, and the count of empty outputs."""
    cells, empties = {}, 0
    for row, x, y, where in runs:
        value, was_empty = Value(row, output, empty, where)
        empties += was_empty
        cell = cells.setdefault((x_of(x), y_of(y)), [])
        if value is not None:
            cell.append(value)
    return {key: (statistics.median(v) if v else None, len(v)) for key, v in cells.items()}, empties
