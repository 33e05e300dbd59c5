"""Pattern space exploration (novelty search over a grid of outputs; Chérel, Cottineau and
Reuillon 2015): the outputs of interest are cut into a grid of cells, the search keeps the first
candidate that reached each cell and counts every hit, and breeds the next generation from the
kept candidates, picking parents with weight 1 / hits^2 so that rarely reached cells are explored
further (the square: a cell hit once is bred from four times as often as one hit twice, which
reaches more of the edge of what the model does than 1 / hits in the same runs). Its answer is
the set of cells found: what the model can do.

The step of a mutation adapts itself (as an evolution strategy's does): each child draws its
step from its parent's, log-normally, and a cell keeps the step of the candidate that found it.
Steps that find new cells are the ones passed on, small ones along the edge of what the model
can do and large ones where the cells lie far apart, with no scale to choose beforehand."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np

from .outputs import Pattern, parse_pattern

__all__ = ["Pattern", "parse_pattern", "PseSettings", "PseState", "propose", "update"]


@dataclass(frozen=True)
class PseSettings:
    population: int = 100
    # The first generation's step, and how far a child's step strays from its parent's.
    sigma: float = 0.1
    learning: float = 0.7
    smallest: float = 0.002
    largest: float = 0.5
    crossover: float = 0.5


@dataclass
class PseState:
    dims: int
    generation: int = 0
    # cell key ("i,j") -> the first candidate there: [unit coordinates, values, candidate id,
    # the step of the mutation that made it]
    cells: Dict[str, List[Any]] = field(default_factory=dict)
    hits: Dict[str, int] = field(default_factory=dict)
    finished: str = ""
    # The steps of the generation proposed last, one a child.
    steps: List[float] = field(default_factory=list)

    def to_json(self) -> Dict[str, Any]:
        return dict(self.__dict__)

    @staticmethod
    def from_json(data: Dict[str, Any]) -> "PseState":
        return PseState(**data)


def cell_key(patterns: Sequence[Pattern], values: Sequence[float]) -> str:
    return ",".join(str(p.cell(v)) for p, v in zip(patterns, values))


def propose(state: PseState, settings: PseSettings, rng: np.random.Generator,
            count: int) -> List[List[float]]:
    """The next generation's unit coordinates (each child's step kept in `state.steps`)."""
    if state.generation == 0 or not state.cells:
        first: List[List[float]] = rng.random((count, state.dims)).tolist()
        state.steps = [settings.sigma] * count
        return first
    keys = sorted(state.cells, key=lambda k: tuple(int(v) for v in k.split(",")))
    weights = np.asarray([1.0 / state.hits[k] ** 2 for k in keys])
    weights /= weights.sum()
    out = []
    steps = []
    for _ in range(count):
        kept = state.cells[keys[int(rng.choice(len(keys), p=weights))]]
        parent = np.asarray(kept[0])
        step = float(kept[3]) if len(kept) > 3 else settings.sigma
        if rng.random() < settings.crossover:
            other = state.cells[keys[int(rng.choice(len(keys), p=weights))]]
            mix = rng.random(state.dims) < 0.5
            parent = np.where(mix, np.asarray(other[0]), parent)
            step = math.sqrt(step * (float(other[3]) if len(other) > 3 else settings.sigma))
        step = min(settings.largest, max(settings.smallest,
                                         step * math.exp(settings.learning * rng.normal())))
        child = parent + rng.normal(0.0, step, state.dims)
        # Reflected at the walls of the box, so the edges are reached as often as the inside.
        child = np.abs(child)
        child = 1.0 - np.abs(1.0 - child)
        out.append(np.clip(child, 0.0, 1.0).tolist())
        steps.append(step)
    state.steps = steps
    return out


def update(state: PseState, patterns: Sequence[Pattern], proposals: Sequence[Sequence[float]],
           values: Sequence[Optional[Sequence[float]]], ids: Sequence[int]) -> PseState:
    steps = state.steps if len(state.steps) == len(proposals) else [0.1] * len(proposals)
    for theta, v, ident, step in zip(proposals, values, ids, steps):
        if v is None:
            continue
        key = cell_key(patterns, v)
        state.hits[key] = state.hits.get(key, 0) + 1
        if key not in state.cells:
            state.cells[key] = [list(theta), list(v), ident, step]
    state.generation += 1
    return state


def cells_of(patterns: Sequence[Pattern], values: Sequence[Optional[Sequence[float]]]) -> int:
    """How many cells a set of outputs reaches (to compare with another design's)."""
    return len({cell_key(patterns, v) for v in values if v is not None})


def grid_cells(patterns: Sequence[Pattern]) -> int:
    return int(np.prod([p.bins for p in patterns]))


def unpack(key: str) -> Tuple[int, ...]:
    return tuple(int(v) for v in key.split(","))
