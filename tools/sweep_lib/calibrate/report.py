"""The answer of a search as tables (the same rows for the CSV files and for Python's
DataFrames) and a summary, each file after '#' lines of its provenance."""

from __future__ import annotations

import csv
import io
import math
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Dict, List, Sequence, Tuple

from . import abc_smc, nsga2, pse
from ..common import write_atomically
from .search import IDENTIFIED_WIDTH, Outcome

Row = List[Any]


@dataclass
class Table:
    name: str
    columns: List[str]
    rows: List[Row] = field(default_factory=list)


def _number(value: Any) -> str:
    if value is None:
        return ""
    if isinstance(value, bool):
        return "yes" if value else "no"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        if math.isfinite(value) and value == int(value) and abs(value) < 1e15:
            return str(int(value))
        return f"{value:.10g}"
    return str(value)


def csv_text(header: Sequence[str], table: Table) -> str:
    out = io.StringIO()
    for line in header:
        out.write(line + "\n")
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(table.columns)
    for row in table.rows:
        writer.writerow([_number(v) for v in row])
    return out.getvalue()


def candidates_table(outcome: Outcome) -> Table:
    d = outcome.definition
    columns = ["round", "generation", "candidate", *d.names, "seeds", "failed_runs"]
    fit = list(d.target["fit"]) if d.target else []
    if d.method in ("nsga2", "abc"):
        columns += fit + ["distance"] + (["accepted"] if d.method == "abc" else [])
    else:
        columns += list(_pattern_names(outcome)) + ["cell"]
    grid = [pse.parse_pattern(p) for p in d.patterns]
    table = Table("calibration", columns)
    for c in outcome.candidates:
        row: Row = [c.round, c.generation, c.ident, *c.values, " ".join(map(str, c.seeds)),
                    c.failed]
        if d.method in ("nsga2", "abc"):
            row += list(c.objectives) if c.objectives else [None] * len(fit)
            row.append(c.distance)
            if d.method == "abc":
                row.append(c.accepted)
        else:
            row += list(c.patterns) if c.patterns else [None] * len(grid)
            row.append(pse.cell_key(grid, c.patterns).replace(",", " ") if c.patterns else None)
        table.rows.append(row)
    return table


def _pattern_names(outcome: Outcome) -> List[str]:
    return [pse.parse_pattern(p).quantity.text for p in outcome.definition.patterns]


@dataclass
class Answer:
    """The method's table and the summary's lines (and, for Python, its values)."""

    table: Table
    lines: List[str]
    values: Dict[str, Any]


def nsga2_answer(outcome: Outcome) -> Answer:
    d = outcome.definition
    state: nsga2.Nsga2State = outcome.state
    fit = list(d.target["fit"]) if d.target else []
    by_id = {c.ident: c for c in outcome.candidates}
    positions = nsga2.front(state)
    table = Table("front", ["candidate", *d.names, *fit, "distance", "seeds", "best_compromise"])
    lines: List[str] = []
    values: Dict[str, Any] = {"front_size": len(positions)}
    if not positions:
        lines.append("front: none (every candidate failed)")
        return Answer(table, lines, values)
    seeds = [len(by_id[i].seeds) for i in state.ids]
    best = nsga2.best_compromise(state.scores, seeds)
    # A candidate of few seeds may dominate the best compromise by luck; the compromise is
    # listed with the front all the same.
    for i in sorted(set(positions) | {best}):
        c = by_id[state.ids[i]]
        table.rows.append([c.ident, *c.values, *state.scores[i], c.distance, seeds[i],
                           i == best])
    chosen = by_id[state.ids[best]]
    lines.append(f"front: {len(positions)} candidates of the last generation's "
                 f"{len(state.ids)} (generation {state.generation - 1})")
    lines.append(f"best compromise: candidate {chosen.ident} (of those judged on the most "
                 f"seeds, {seeds[best]}, the smallest root sum of squares of its errors)")
    for name, v in zip(d.names, chosen.values):
        lines.append(f"  {name} = {_number(v)}")
    how = "of the median series of" if d.judge == "series" else "median of"
    for name, v in zip(fit, state.scores[best]):
        lines.append(f"  error {name} = {v:.6g} ({how} {len(chosen.good)} "
                     f"seed{'s' if len(chosen.good) != 1 else ''})")
    values.update(best_candidate=chosen.ident, best_seeds=seeds[best],
                  best={n: v for n, v in zip(d.names, chosen.values)},
                  best_errors={n: v for n, v in zip(fit, state.scores[best])})
    keys = [f"d:{n}" for n in fit]
    alike = _alike(outcome, chosen, keys)
    if len(alike) > 1:
        lines.append(f"{len(alike)} candidates judged on {d.max_seeds} seeds or more that their "
                     "seeds cannot tell from the best compromise (Mann-Whitney, p >= "
                     f"{ALIKE_P:g}); the span of their values, its share of the range:")
        spans: Dict[str, float] = {}
        for j, (name, low, high) in enumerate(zip(d.names, d.lows, d.highs)):
            points = [c.values[j] for c in alike]
            share = (max(points) - min(points)) / (high - low)
            spans[name] = share
            lines.append(f"  {name}: {_number(min(points))} to {_number(max(points))}, "
                         f"{100 * share:.0f} %"
                         + (" -- wide: the data do not identify it" if share >= IDENTIFIED_WIDTH
                            else ""))
        values["alike"] = len(alike)
        values["spans"] = spans
    return Answer(table, lines, values)


ALIKE_P = 0.05


def _alike(outcome: Outcome, best: Any, keys: List[str]) -> List[Any]:
    """The candidates of many seeds whose seeds' distances a rank test cannot tell from the
    best compromise's: where the distance is flat around it."""
    from scipy.stats import mannwhitneyu
    d = outcome.definition
    mine = best.seed_distances(keys)
    out = [best]
    if len(mine) < 2:
        return out
    for c in outcome.candidates:
        if c is best or len(c.good) < max(d.max_seeds, 2):
            continue
        theirs = c.seed_distances(keys)
        if mannwhitneyu(mine, theirs, alternative="less").pvalue >= ALIKE_P:
            out.append(c)
    return out


def abc_answer(outcome: Outcome) -> Answer:
    d = outcome.definition
    state: abc_smc.AbcState = outcome.state
    table = Table("posterior", ["particle", "weight", *d.names, "distance"])
    lines: List[str] = []
    values: Dict[str, Any] = {"generations": state.generation}
    if not state.particles:
        lines.append("posterior: none (the budget ended within the first generation)")
        return Answer(table, lines, values)
    from .search import Search  # the values of unit coordinates, as the search gives them
    points = [Search.values_of(d, u) for u in state.particles]
    for i, (p, w, dist) in enumerate(zip(points, state.weights, state.distances)):
        table.rows.append([i, w, *p, dist])
    last = state.history[-1]
    lines.append(f"posterior: {len(points)} weighted particles of generation "
                 f"{state.generation - 1}, tolerance {last['epsilon']:.6g}"
                 if last["epsilon"] >= 0 else
                 f"posterior: {len(points)} particles of the prior (generation 0)")
    lines.append(f"effective sample size {last['ess']:.1f}; stopped: {outcome.finished}")
    lines.append("parameter: mean, median, 90 % credible interval, its share of the range")
    summary: Dict[str, Dict[str, Any]] = {}
    for j, (name, low, high) in enumerate(zip(d.names, d.lows, d.highs)):
        mean, median, q05, q95 = abc_smc.summarize([p[j] for p in points], state.weights)
        share = (q95 - q05) / (high - low)
        identified = share < IDENTIFIED_WIDTH
        summary[name] = {"mean": mean, "median": median, "low": q05, "high": q95,
                         "share": share, "identified": identified}
        lines.append(f"  {name}: mean {mean:.6g}, median {median:.6g}, 90 % "
                     f"[{q05:.6g}, {q95:.6g}], {100 * share:.0f} % of the range"
                     + ("" if identified else " -- wide: the data do not identify it"))
    lines.append("generation, tolerance, runs, acceptance, effective sample size:")
    for h in state.history:
        eps = "inf" if h["epsilon"] < 0 else f"{h['epsilon']:.6g}"
        lines.append(f"  {int(h['generation'])}, {eps}, {int(h['simulated'])}, "
                     f"{h['acceptance']:.4f}, {h['ess']:.1f}")
    values["parameters"] = summary
    return Answer(table, lines, values)


def pse_answer(outcome: Outcome) -> Answer:
    d = outcome.definition
    state: pse.PseState = outcome.state
    grid = [pse.parse_pattern(p) for p in d.patterns]
    names = [g.quantity.text for g in grid]
    by_id = {c.ident: c for c in outcome.candidates}
    table = Table("patterns", [f"{n}_bin" for n in names] + names
                  + ["hits", "candidate", *d.names])
    for key in sorted(state.cells, key=pse.unpack):
        unit, v, ident = state.cells[key][:3]
        table.rows.append([*pse.unpack(key), *v, state.hits[key], ident, *by_id[ident].values])
    found, total = len(state.cells), pse.grid_cells(grid)
    lines = [f"cells found: {found} of {total} ({100 * found / total:.1f} %)",
             "grid: " + " x ".join(g.text() for g in grid)]
    return Answer(table, lines, {"cells": found, "grid_cells": total})


def answer(outcome: Outcome) -> Answer:
    method = outcome.definition.method
    if method == "nsga2":
        return nsga2_answer(outcome)
    if method == "abc":
        return abc_answer(outcome)
    return pse_answer(outcome)


def provenance_lines(provenance: Dict[str, str], outcome: Outcome) -> List[str]:
    lines = [f"# {k} {v}" for k, v in provenance.items()]
    lines.append(f"# definition {outcome.definition.text()}")
    lines.append(f"# runs {outcome.runs} ({outcome.failed_runs} failed); each candidate's seeds "
                 "are drawn from the design seed and listed in calibration.csv")
    return lines


def summary_text(header: List[str], outcome: Outcome, result: Answer) -> str:
    d = outcome.definition
    lines = list(header)
    lines.append(f"method {d.method}: {len(outcome.candidates)} candidates, {outcome.runs} runs"
                 f" of a budget of {d.budget}, {outcome.failed_runs} failed; stopped: "
                 f"{outcome.finished}")
    reasons: Dict[str, int] = {}
    for c in outcome.candidates:
        if c.failed:
            reasons[c.reason] = reasons.get(c.reason, 0) + 1
    if reasons:
        lines.append("failed runs (counted as failed, never as a distance), by the first reason "
                     "of their candidates:")
        for reason, count in sorted(reasons.items(), key=lambda r: (-r[1], r[0]))[:5]:
            lines.append(f"  {count} candidates: {reason}")
    lines += result.lines
    return "\n".join(lines) + "\n"


def write(directory: Path, provenance: Dict[str, str], outcome: Outcome) -> Tuple[Table, Answer]:
    header = provenance_lines(provenance, outcome)
    table = candidates_table(outcome)
    result = answer(outcome)
    write_atomically(directory / "calibration.csv", csv_text(header, table))
    write_atomically(directory / f"{result.table.name}.csv", csv_text(header, result.table))
    write_atomically(directory / "summary.txt", summary_text(header, outcome, result))
    return table, result
