"""NSGA-II (Deb, Pratap, Agarwal and Meyarivan 2002) on DEAP's operators: non-dominated sorting
and crowding for selection, simulated binary crossover and polynomial mutation bounded to the
box, binary tournaments on rank and crowding for the parents. Every candidate's objectives are
the medians of its seeds' distances.

A stochastic model's elitism keeps a candidate whose few seeds happened to land near the target
for good; so the search runs the survivors again with new seeds each generation (their medians
then over every seed they have run), and at the end runs the best quarter of the last
population on more seeds still, choosing the best compromise among those judged on the most.

DEAP draws from Python's `random`; each generation seeds it from the search's own seed and puts
the caller's state back afterwards, so the search is one function of its seed and its runs."""

from __future__ import annotations

import math
import random
from contextlib import contextmanager
from dataclasses import dataclass, field
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple

import numpy as np
from deap import base, tools

# The objectives of a candidate whose every run failed: dominated by every real one.
FAILED = 1e30


@dataclass(frozen=True)
class Nsga2Settings:
    population: int = 48
    crossover: float = 0.9
    eta_crossover: float = 15.0
    eta_mutation: float = 20.0


@dataclass
class Nsga2State:
    dims: int
    objectives: int
    generation: int = 0
    # The population: unit coordinates, objectives and the candidate's number in the search.
    members: List[List[float]] = field(default_factory=list)
    scores: List[List[float]] = field(default_factory=list)
    ids: List[int] = field(default_factory=list)
    finished: str = ""

    def to_json(self) -> Dict[str, Any]:
        return dict(self.__dict__)

    @staticmethod
    def from_json(data: Dict[str, Any]) -> "Nsga2State":
        return Nsga2State(**data)


class _Individual(list):  # type: ignore[type-arg]
    fitness: base.Fitness
    ident: int


def _fitness_class(objectives: int) -> type:
    return type("Fitness", (base.Fitness,), {"weights": (-1.0,) * objectives})


def _individuals(members: Sequence[Sequence[float]], scores: Sequence[Sequence[float]],
                 ids: Sequence[int], objectives: int) -> List[_Individual]:
    fitness = _fitness_class(objectives)
    out = []
    for x, s, i in zip(members, scores, ids):
        ind = _Individual(x)
        ind.fitness = fitness(tuple(s))
        ind.ident = i
        out.append(ind)
    return out


@contextmanager
def _seeded_random(seed: int) -> Iterator[None]:
    saved = random.getstate()
    random.seed(seed)
    try:
        yield
    finally:
        random.setstate(saved)


def _ranked(population: List[_Individual]) -> Dict[int, Tuple[int, float]]:
    """(front, crowding) of each individual by its position."""
    fronts = tools.sortNondominated(population, len(population))
    out = {}
    for rank, front in enumerate(fronts):
        tools.emo.assignCrowdingDist(front)
        for ind in front:
            out[id(ind)] = (rank, ind.fitness.crowding_dist)
    return out


def propose(state: Nsga2State, settings: Nsga2Settings, rng: np.random.Generator,
            count: int) -> List[List[float]]:
    """Generation 0: uniform draws; later: the offspring of the population."""
    if state.generation == 0:
        first: List[List[float]] = rng.random((count, state.dims)).tolist()
        return first
    population = _individuals(state.members, state.scores, state.ids, state.objectives)
    ranks = _ranked(population)

    def tournament() -> _Individual:
        a, b = (population[int(i)] for i in rng.integers(0, len(population), 2))
        ra, rb = ranks[id(a)], ranks[id(b)]
        if ra[0] != rb[0]:
            return a if ra[0] < rb[0] else b
        if ra[1] != rb[1]:
            return a if ra[1] > rb[1] else b
        return a if rng.random() < 0.5 else b

    out: List[List[float]] = []
    with _seeded_random(int(rng.integers(0, 2**62))):
        while len(out) < count:
            one, two = _Individual(tournament()), _Individual(tournament())
            if random.random() < settings.crossover:
                tools.cxSimulatedBinaryBounded(one, two, settings.eta_crossover, 0.0, 1.0)
            for child in (one, two):
                tools.mutPolynomialBounded(child, settings.eta_mutation, 0.0, 1.0,
                                           1.0 / state.dims)
                out.append([min(1.0, max(0.0, float(v))) for v in child])
    return out[:count]


def rescore(state: Nsga2State, objectives: Dict[int, Optional[Sequence[float]]]) -> None:
    """The survivors' objectives after new seeds."""
    for i, ident in enumerate(state.ids):
        if ident in objectives:
            value = objectives[ident]
            state.scores[i] = (list(value) if value is not None
                               else [FAILED] * state.objectives)


def update(state: Nsga2State, settings: Nsga2Settings, proposals: Sequence[Sequence[float]],
           scores: Sequence[Optional[Sequence[float]]], ids: Sequence[int]) -> Nsga2State:
    """The next population: the best `population` of the old one and the evaluated offspring."""
    members = [list(p) for p in proposals]
    values = [list(s) if s is not None else [FAILED] * state.objectives for s in scores]
    pool = _individuals(state.members + members, state.scores + values,
                        state.ids + list(ids), state.objectives)
    chosen = tools.selNSGA2(pool, settings.population)
    # Kept in the order of the candidates' numbers, so that the state does not carry the order
    # of a sort that ties may leave open.
    chosen.sort(key=lambda ind: ind.ident)
    state.members = [list(ind) for ind in chosen]
    state.scores = [list(ind.fitness.values) for ind in chosen]
    state.ids = [ind.ident for ind in chosen]
    state.generation += 1
    return state


def front(state: Nsga2State) -> List[int]:
    """Positions of the population's first non-dominated front (failed candidates left out)."""
    population = _individuals(state.members, state.scores, state.ids, state.objectives)
    first = tools.sortNondominated(population, len(population), first_front_only=True)[0]
    keep = {id(ind) for ind in first}
    return [i for i, ind in enumerate(population)
            if id(ind) in keep and state.scores[i][0] < FAILED]


def best_compromise(scores: Sequence[Sequence[float]], seeds: Sequence[int]) -> int:
    """Among the candidates judged on the most seeds, the one nearest the ideal of no error: the
    smallest root sum of squares of its normalised errors (ties: the first). It is on their
    front, as a candidate that dominates another is nearer the ideal."""
    most = max(seeds)
    positions = [i for i, n in enumerate(seeds) if n == most and scores[i][0] < FAILED]
    if not positions:
        positions = [i for i in range(len(scores)) if scores[i][0] < FAILED]
    return min(positions, key=lambda i: (math.sqrt(sum(v * v for v in scores[i])), i))
