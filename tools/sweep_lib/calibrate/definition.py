"""A calibration's definition: everything its answer depends on. Two calibrations with the same
definition are the same calibration, whose runs one can take over from the other."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Tuple

from .distance import JUDGES
from .errors import usage_error

METHODS = ("nsga2", "abc", "pse", "lhs")


def final_count(population: int) -> int:
    """How many of nsga2's last population are run on more seeds at the end: its best quarter."""
    return max(1, population // 4)


def default_seeds(replicates: int) -> Tuple[int, int]:
    """nsga2's --max-seeds and --final-seeds unless given."""
    most = max(8, 4 * replicates)
    return most, 2 * most


DEFAULT_POPULATION = {"nsga2": 48, "abc": 200, "pse": 100, "lhs": 1}


@dataclass(frozen=True)
class Definition:
    """Everything a search's answer depends on (and nothing it does not: the engine and the runs
    at once are not in it)."""

    method: str
    names: Tuple[str, ...]
    lows: Tuple[float, ...]
    highs: Tuple[float, ...]
    budget: int
    replicates: int
    design_seed: int
    population: int
    simulator: Dict[str, Any]
    integer: bool
    target: Optional[Dict[str, Any]] = None
    log: bool = False
    quantile: float = 0.5
    min_acceptance: float = 0.01
    patterns: Tuple[str, ...] = ()
    # nsga2: a survivor runs again with a new seed each generation up to max_seeds seeds, and
    # the best of the last population are run up to final_seeds (at most --replicates: none).
    max_seeds: int = 0
    final_seeds: int = 0
    # How a candidate of several seeds is judged: "runs" (the median of its runs' errors) or
    # "series" (the errors of its runs' median series).
    judge: str = "runs"

    def check(self) -> None:
        if not self.names:
            raise usage_error("--range: no parameter to search (give --range Name=LO:HI)")
        if len(set(self.names)) != len(self.names):
            raise usage_error("--range: a parameter is given twice")
        for name, low, high in zip(self.names, self.lows, self.highs):
            if not (math.isfinite(low) and math.isfinite(high) and low < high):
                raise usage_error(f"--range {name}={low:g}:{high:g}: needs LO < HI")
        if self.method in ("nsga2", "abc") and self.target is None:
            raise usage_error(f"--method {self.method}: needs --target FILE")
        if self.method in ("pse", "lhs") and not 1 <= len(self.patterns) <= 3:
            raise usage_error(f"--method {self.method}: needs one to three --pattern "
                              "OUTPUT:LO:HI:BINS")
        generation = self.population * self.replicates
        if self.method != "lhs" and self.budget < generation:
            raise usage_error(f"--budget {self.budget}: below one generation ({self.population} "
                              f"candidates x {self.replicates} replicates = {generation} runs)")
        if self.method == "nsga2" and self.budget < generation + self.final_reserve():
            raise usage_error(f"--budget {self.budget}: below one generation ({generation} runs)"
                              f" and the last round's {self.final_reserve()} (the best "
                              f"{final_count(self.population)} run up to --final-seeds "
                              f"{self.final_seeds})")
        if self.method == "nsga2" and self.max_seeds < self.replicates:
            raise usage_error(f"--max-seeds {self.max_seeds}: below --replicates "
                              f"{self.replicates}")
        if self.method == "nsga2" and self.final_seeds < self.max_seeds:
            raise usage_error(f"--final-seeds {self.final_seeds}: below --max-seeds "
                              f"{self.max_seeds}")
        if self.judge not in JUDGES:
            raise usage_error(f"--judge {self.judge}: one of {', '.join(JUDGES)}")
        if self.judge != "runs" and self.method not in ("nsga2", "abc"):
            raise usage_error(f"--judge {self.judge}: only with --method nsga2 or abc")
        if self.method == "abc" and not 0 < self.quantile < 1:
            raise usage_error("--quantile: between 0 and 1")
        if self.method == "lhs" and self.budget < self.replicates:
            raise usage_error(f"--budget {self.budget}: below one point of {self.replicates} "
                              "replicates")

    def final_reserve(self) -> int:
        """The runs kept back for nsga2's last round (at most: its candidates may have seeds
        already)."""
        if self.method != "nsga2" or self.final_seeds <= self.replicates:
            return 0
        return final_count(self.population) * (self.final_seeds - self.replicates)

    def to_json(self) -> Dict[str, Any]:
        out = dict(self.__dict__)
        for key in ("names", "lows", "highs", "patterns"):
            out[key] = list(out[key])
        if out["judge"] == "runs":
            # The default is left out, so that a calibration begun before there was a choice
            # is the same calibration, and goes on.
            del out["judge"]
        return out

    @staticmethod
    def from_json(data: Dict[str, Any]) -> "Definition":
        data = dict(data)
        for key in ("names", "lows", "highs", "patterns"):
            data[key] = tuple(data[key])
        return Definition(**data)

    def differences(self, other: "Definition") -> List[str]:
        mine, theirs = self.to_json(), other.to_json()
        return [k for k in list(mine) + [k for k in theirs if k not in mine]
                if mine.get(k) != theirs.get(k)]

    def text(self) -> str:
        parts = [f"method={self.method}"]
        parts += [f"range={n}={lo:g}:{hi:g}"
                  for n, lo, hi in zip(self.names, self.lows, self.highs)]
        parts += [f"budget={self.budget}", f"replicates={self.replicates}",
                  f"population={self.population}", f"design_seed={self.design_seed}"]
        if self.target is not None:
            parts += [f"fit={','.join(self.target['fit'])}", f"log={'yes' if self.log else 'no'}"]
            if self.target.get("ticks_fit"):
                parts.append("ticks_fit={}:{}".format(*self.target["ticks_fit"]))
            if self.judge != "runs":
                parts.append(f"judge={self.judge}")
        if self.method == "nsga2":
            parts += [f"max_seeds={self.max_seeds}", f"final_seeds={self.final_seeds}"]
        if self.method == "abc":
            parts += [f"quantile={self.quantile:g}", f"min_acceptance={self.min_acceptance:g}"]
        parts += [f"pattern={p}" for p in self.patterns]
        return " ".join(parts)
