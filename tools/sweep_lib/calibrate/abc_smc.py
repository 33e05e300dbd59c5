"""Approximate Bayesian computation by sequential Monte Carlo (population Monte Carlo: Beaumont,
Cornuet, Marin and Robert 2009; Toni, Welch, Strelkowa, Ipsen and Stumpf 2009).

Uniform priors on a box. Generation 0 takes `population` draws of the prior. Generation t draws a
particle of generation t-1 by its weight, moves it by a Gaussian kernel with twice the weighted
covariance of generation t-1 (draws outside the box are drawn again, never run), runs it and
keeps it when its distance is at most the tolerance eps_t, the `quantile` of generation t-1's
distances, until `population` are kept. A kept particle's weight is prior / sum_j w_j K(theta |
theta_j), the prior being flat. The runs are proposed in batches, in an order fixed by the seed,
and the first kept in that order are taken, so the result does not depend on how many runs are
under way at once.

The state is plain data (lists of floats), saved after every batch, so that a search stopped
anywhere goes on from its last batch and ends as one never stopped."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

Array = npt.NDArray[np.float64]

# Draws of the kernel allowed per proposal before the box is judged too small for it.
MAX_REDRAWS = 10000


@dataclass(frozen=True)
class AbcSettings:
    population: int = 200
    quantile: float = 0.5
    min_acceptance: float = 0.01
    max_generations: int = 1000


@dataclass
class AbcState:
    """A search under way. Parameters are in unit coordinates of the box."""

    dims: int
    generation: int = 0
    epsilon: float = math.inf
    # The last complete generation (the posterior so far).
    particles: List[List[float]] = field(default_factory=list)
    weights: List[float] = field(default_factory=list)
    distances: List[float] = field(default_factory=list)
    # The generation being filled.
    kept: List[List[float]] = field(default_factory=list)
    kept_distances: List[float] = field(default_factory=list)
    simulated: int = 0
    history: List[Dict[str, float]] = field(default_factory=list)
    finished: str = ""

    def to_json(self) -> Dict[str, Any]:
        return {k: (None if k == "epsilon" and math.isinf(v) else v)
                for k, v in self.__dict__.items()}

    @staticmethod
    def from_json(data: Dict[str, Any]) -> "AbcState":
        data = dict(data)
        if data.get("epsilon") is None:
            data["epsilon"] = math.inf
        return AbcState(**data)


def weighted_covariance(x: Array, w: Array) -> Array:
    mean = w @ x
    d = x - mean
    cov: Array = np.atleast_2d((d * w[:, None]).T @ d)
    return cov


def kernel_factor(state: AbcState) -> Array:
    """The Cholesky factor of the perturbation kernel: twice the weighted covariance of the last
    generation, with a floor so that a population collapsed onto one value still moves."""
    x = np.asarray(state.particles, dtype=float)
    w = np.asarray(state.weights, dtype=float)
    cov = 2.0 * weighted_covariance(x, w)
    cov = cov + np.eye(state.dims) * 1e-12
    factor: Array = np.linalg.cholesky(cov)
    return factor


def propose(state: AbcState, settings: AbcSettings, room: int,
            rng: np.random.Generator) -> List[List[float]]:
    """The next batch of proposals, at most `room` of them (the runs the budget has left)."""
    if state.generation == 0:
        count = min(room, settings.population - len(state.kept))
        first: List[List[float]] = rng.random((count, state.dims)).tolist()
        return first
    left = settings.population - len(state.kept)
    rate = (len(state.kept) / state.simulated if state.kept
            else (state.history[-1]["acceptance"] if state.history else 0.5))
    count = math.ceil(1.2 * left / max(rate, settings.min_acceptance))
    # Not a trickle of tiny batches at a generation's end: each round costs the engine a start.
    count = max(left, math.ceil(settings.population / 4), min(count, 20 * settings.population))
    count = min(count, room)
    x = np.asarray(state.particles, dtype=float)
    w = np.asarray(state.weights, dtype=float)
    factor = kernel_factor(state)
    out = np.empty((count, state.dims))
    todo = np.arange(count)
    for _ in range(MAX_REDRAWS):
        parents = rng.choice(len(w), size=len(todo), p=w)
        theta = x[parents] + rng.standard_normal((len(todo), state.dims)) @ factor.T
        inside = np.all((theta >= 0.0) & (theta <= 1.0), axis=1)
        out[todo[inside]] = theta[inside]
        todo = todo[~inside]
        if len(todo) == 0:
            done: List[List[float]] = out.tolist()
            return done
    raise RuntimeError("the kernel keeps leaving the box")


def _new_weights(state: AbcState) -> List[float]:
    if state.generation == 0:
        n = len(state.kept)
        return [1.0 / n] * n
    x_old = np.asarray(state.particles, dtype=float)
    w_old = np.asarray(state.weights, dtype=float)
    factor = kernel_factor(state)
    new = np.asarray(state.kept, dtype=float)
    # log K(new_i | old_j) up to a constant, by solving with the kernel's factor.
    diff = new[:, None, :] - x_old[None, :, :]
    z = np.linalg.solve(factor, diff.reshape(-1, state.dims).T).T.reshape(diff.shape)
    log_k = -0.5 * np.sum(z * z, axis=2) + np.log(w_old)[None, :]
    peak = log_k.max(axis=1, keepdims=True)
    log_denominator = (peak + np.log(np.exp(log_k - peak).sum(axis=1, keepdims=True)))[:, 0]
    log_w = -log_denominator
    log_w -= log_w.max()
    w = np.exp(log_w)
    weights: List[float] = (w / w.sum()).tolist()
    return weights


def update(state: AbcState, settings: AbcSettings, proposals: Sequence[Sequence[float]],
           distances: Sequence[Optional[float]], budget_left: int) -> List[bool]:
    """Takes a batch's runs (None: the run failed, never kept) into the state; which of them
    were kept. `budget_left` is the proposals the budget has left after this batch."""
    kept = []
    for theta, d in zip(proposals, distances):
        if len(state.kept) >= settings.population:
            kept.append(False)  # run past the generation's end: its acceptance leaves it out
            continue
        state.simulated += 1
        take = d is not None and d <= state.epsilon
        kept.append(take)
        if take and d is not None:
            state.kept.append(list(theta))
            state.kept_distances.append(float(d))
    acceptance = len(state.kept) / state.simulated if state.simulated else 1.0
    if len(state.kept) >= settings.population:
        weights = _new_weights(state)
        ess = 1.0 / sum(w * w for w in weights)
        state.history.append({"generation": state.generation,
                              "epsilon": state.epsilon if math.isfinite(state.epsilon) else -1.0,
                              "simulated": state.simulated, "acceptance": acceptance,
                              "ess": ess})
        state.particles, state.weights = state.kept, weights
        state.distances = state.kept_distances
        state.epsilon = float(np.quantile(np.asarray(state.distances), settings.quantile,
                                          method="lower"))
        state.generation += 1
        state.kept, state.kept_distances, state.simulated = [], [], 0
        if state.generation > 1 and acceptance < settings.min_acceptance:
            state.finished = "acceptance"
        elif state.generation >= settings.max_generations:
            state.finished = "generations"
    elif state.generation > 0 and state.simulated * settings.min_acceptance > settings.population:
        # Even a full generation now could not reach the acceptance asked for.
        state.finished = "acceptance"
    if not state.finished and budget_left <= 0:
        state.finished = "budget"
    return kept


def weighted_quantile(values: Sequence[float], weights: Sequence[float], q: float) -> float:
    """The smallest value whose cumulative weight reaches q."""
    order = np.argsort(np.asarray(values), kind="stable")
    v = np.asarray(values)[order]
    cumulative = np.cumsum(np.asarray(weights)[order])
    cumulative /= cumulative[-1]
    return float(v[min(int(np.searchsorted(cumulative, q - 1e-12)), len(v) - 1)])


def summarize(values: Sequence[float], weights: Sequence[float]) -> Tuple[float, float, float,
                                                                          float]:
    """The weighted mean, median and 90 % credible interval (5 % and 95 % quantiles)."""
    w = np.asarray(weights, dtype=float)
    mean = float(np.asarray(values) @ w / w.sum())
    return (mean, weighted_quantile(values, weights, 0.5),
            weighted_quantile(values, weights, 0.05), weighted_quantile(values, weights, 0.95))
