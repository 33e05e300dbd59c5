"""The pictures of a calibration: the front, the target against the best candidate's series with
its seeds' band, the posterior's marginals and pairs, the hit map. Each PNG carries the
provenance in its text chunks."""

from __future__ import annotations

from pathlib import Path
from typing import TYPE_CHECKING, Any, Dict, List

import numpy as np

from . import pse
from .report import nsga2_answer
from .search import Outcome, Search

if TYPE_CHECKING:
    from .calibration import Prepared


def _pyplot() -> Any:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def _save(figure: Any, path: Path, info: Dict[str, str], outcome: Outcome) -> None:
    description = "; ".join(f"{k} {v}" for k, v in info.items())
    description += f"; definition {outcome.definition.text()}"
    temporary = path.with_name(f".{path.name}.tmp")
    figure.savefig(temporary, format="png", dpi=100,
                   metadata={"Software": info.get("tool", ""), "Description": description})
    temporary.replace(path)
    _pyplot().close(figure)


def draw(directory: Path, info: Dict[str, str], outcome: Outcome, prepared: "Prepared") -> None:
    method = outcome.definition.method
    if method == "nsga2":
        _front(directory / "front.png", info, outcome)
        _series(directory, info, outcome, prepared)
    elif method == "abc":
        _posterior(directory / "posterior.png", info, outcome)
    else:
        _hits(directory / "hits.png", info, outcome)


def _front(path: Path, info: Dict[str, str], outcome: Outcome) -> None:
    plt = _pyplot()
    d = outcome.definition
    fit = list(d.target["fit"]) if d.target else []
    good = [c.objectives for c in outcome.candidates if c.objectives is not None]
    result = nsga2_answer(outcome)
    figure, axes = plt.subplots(figsize=(6.4, 4.8))
    if len(fit) >= 2:
        axes.scatter([g[0] for g in good], [g[1] for g in good], s=6,
                     color="0.75", label="every candidate")
        rows = result.table.rows
        k = len(d.names)
        axes.scatter([r[1 + k] for r in rows], [r[2 + k] for r in rows], s=18, color="C0",
                     label="front")
        best = [r for r in rows if r[-1]]
        if best:
            axes.scatter([best[0][1 + k]], [best[0][2 + k]], s=120, marker="*", color="C3",
                         label="best compromise")
        axes.set_xlabel(f"error {fit[0]}")
        axes.set_ylabel(f"error {fit[1]}")
        axes.set_xscale("log")
        axes.set_yscale("log")
    else:
        generations = [c.generation for c in outcome.candidates if c.objectives is not None]
        axes.scatter(generations, [g[0] for g in good], s=6)
        axes.set_xlabel("generation")
        axes.set_ylabel(f"error {fit[0]}")
        axes.set_yscale("log")
    axes.legend(loc="best", fontsize="small")
    axes.set_title(f"NSGA-II: {len(outcome.candidates)} candidates, {outcome.runs} runs")
    _save(figure, path, info, outcome)


def _series(directory: Path, info: Dict[str, str], outcome: Outcome,
            prepared: "Prepared") -> None:
    """The target's series against the best compromise's seeds, run again (the runs keep only
    their distances)."""
    target = prepared.target
    if target is None or target.kind != "series":
        return
    result = nsga2_answer(outcome)
    best = [r for r in result.table.rows if r[-1]]
    if not best:
        return
    d = outcome.definition
    by_id = {c.ident: c for c in outcome.candidates}
    chosen = by_id[best[0][0]]
    runs = []
    for seed in chosen.seeds:
        try:
            runs.append(prepared.evaluation.simulator.run(dict(zip(d.names, chosen.values)),
                                                          seed, directory / "work"))
        except Exception:  # a picture is not worth failing a calibration that is done
            continue
    if not runs:
        return
    plt = _pyplot()
    columns = list(target.fit)
    figure, axes = plt.subplots(len(columns), 1, figsize=(6.4, 2.2 * len(columns)),
                                sharex=True, squeeze=False)
    for ax, column in zip(axes[:, 0], columns):
        at = {t: i for i, t in enumerate(runs[0].ticks)}
        ticks = [t for t in target.ticks if t in at]
        values = np.array([[r.series[column][at[t]] for t in ticks] for r in runs])
        ax.fill_between(ticks, values.min(axis=0), values.max(axis=0), color="C0", alpha=0.3,
                        label=f"best compromise, {len(runs)} seeds")
        ax.plot(ticks, np.median(values, axis=0), color="C0", lw=1)
        ax.plot(target.ticks, target.series[column], color="k", lw=1, label="target")
        ax.set_ylabel(column)
    axes[0, 0].legend(loc="best", fontsize="small")
    axes[-1, 0].set_xlabel("tick")
    _save(figure, directory / "series.png", info, outcome)


def _posterior(path: Path, info: Dict[str, str], outcome: Outcome) -> None:
    state = outcome.state
    if not state.particles:
        return
    plt = _pyplot()
    d = outcome.definition
    points = np.array([Search.values_of(d, u) for u in state.particles])
    w = np.asarray(state.weights)
    k = len(d.names)
    figure, axes = plt.subplots(k, k, figsize=(2.4 * k + 1, 2.4 * k + 1), squeeze=False)
    for i in range(k):
        for j in range(k):
            ax = axes[i, j]
            if i == j:
                ax.hist(points[:, i], bins=30, weights=w, range=(d.lows[i], d.highs[i]),
                        color="C0")
            elif i > j:
                ax.scatter(points[:, j], points[:, i], s=4, alpha=0.5, c=w, cmap="viridis")
                ax.set_xlim(d.lows[j], d.highs[j])
                ax.set_ylim(d.lows[i], d.highs[i])
            else:
                ax.axis("off")
            if i == k - 1:
                ax.set_xlabel(d.names[j], fontsize="small")
            if j == 0 and i != j:
                ax.set_ylabel(d.names[i], fontsize="small")
    figure.suptitle(f"ABC-SMC posterior: {len(w)} particles, generation "
                    f"{state.generation - 1}")
    _save(figure, path, info, outcome)


def _hits(path: Path, info: Dict[str, str], outcome: Outcome) -> None:
    state = outcome.state
    grid = [pse.parse_pattern(p) for p in outcome.definition.patterns]
    if len(grid) < 2:
        return
    plt = _pyplot()
    hits = np.zeros((grid[1].bins, grid[0].bins))
    for key, count in state.hits.items():
        cell: List[int] = list(pse.unpack(key))
        hits[cell[1], cell[0]] += count
    shown = np.where(hits > 0, np.log10(np.maximum(hits, 1)), np.nan)
    figure, axes = plt.subplots(figsize=(6.4, 4.8))
    image = axes.imshow(shown, origin="lower", aspect="auto", cmap="viridis",
                        extent=(grid[0].low, grid[0].high, grid[1].low, grid[1].high))
    figure.colorbar(image, ax=axes, label="log10 hits")
    axes.set_xlabel(grid[0].quantity.text)
    axes.set_ylabel(grid[1].quantity.text)
    axes.set_title(f"{len(state.cells)} cells found, {outcome.runs} runs")
    _save(figure, path, info, outcome)
