"""The searches as Python functions: each returns its tables as pandas DataFrames."""

from __future__ import annotations

import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Dict, List, Mapping, Optional, Sequence, Tuple, Union

import pandas as pd

from .calibration import EngineSettings, Settings, SimulatorArgument, execute, prepare
from .report import Table

TargetArgument = Union[None, str, Path, Mapping[str, float]]


@dataclass
class CalibrationResult:
    """`candidates`: every candidate (calibration.csv); `table`: the front, the posterior or the
    cells found; `summary`: the answer's values; `lines`: the answer as the tool says it."""

    method: str
    candidates: pd.DataFrame
    table: pd.DataFrame
    summary: Dict[str, Any]
    lines: List[str] = field(default_factory=list)
    provenance: Dict[str, str] = field(default_factory=dict)

    @property
    def front(self) -> pd.DataFrame:
        return self.table

    @property
    def posterior(self) -> pd.DataFrame:
        return self.table

    @property
    def patterns(self) -> pd.DataFrame:
        return self.table


def _frame(table: Table) -> pd.DataFrame:
    return pd.DataFrame(table.rows, columns=table.columns)


def calibrate(method: str, ranges: Mapping[str, Tuple[float, float]], budget: int, *,
              target: TargetArgument = None, fit: Sequence[str] = (),
              ticks_fit: Optional[Tuple[int, int]] = None, log: bool = False,
              patterns: Sequence[str] = (), simulator: SimulatorArgument = None,
              integer: Optional[bool] = None, program: str = "colony",
              base: Optional[Union[str, Path]] = None, ticks: Optional[int] = None,
              heap_kib: Optional[int] = None, replicates: int = 1, design_seed: int = 0,
              population: Optional[int] = None, quantile: float = 0.5,
              min_acceptance: float = 0.01, max_seeds: Optional[int] = None,
              final_seeds: Optional[int] = None, judge: str = "runs",
              directory: Optional[Union[str, Path]] = None,
              engine: str = "local", jobs: Optional[int] = None, fresh: bool = False,
              plots: bool = False) -> CalibrationResult:
    """One search, as `tools/sweep calibrate` runs it. `simulator` is a command (a string), a
    function (parameters, seed) -> {column: value}, or None for the colony `program`. With a
    `directory` the search is kept there and goes on where it stopped; without, it runs in
    memory. `target` is a file or a {column: value} mapping. `judge` is how a candidate of
    several seeds is judged: "runs" (the median of its runs' errors) or "series" (the errors of
    its runs' median series)."""
    with tempfile.TemporaryDirectory() as scratch:
        target_path: Optional[Path] = None
        if isinstance(target, Mapping):
            target_path = Path(scratch) / "target.csv"
            target_path.write_text("".join(f"{k},{float(v)!r}\n" for k, v in target.items()),
                                   encoding="utf-8")
        elif target is not None:
            target_path = Path(target)
        settings = Settings(
            method=method, ranges={k: (float(v[0]), float(v[1])) for k, v in ranges.items()},
            budget=budget, target=target_path, fit=list(fit), ticks_fit=ticks_fit, log=log,
            replicates=replicates, design_seed=design_seed, population=population,
            quantile=quantile, min_acceptance=min_acceptance, patterns=list(patterns),
            simulator=simulator, program=program, base=Path(base) if base else None,
            ticks=ticks, heap_kib=heap_kib, integer=integer, max_seeds=max_seeds,
            final_seeds=final_seeds, judge=judge)
        prepared = prepare(settings)
        result = execute(prepared, Path(directory) if directory else None,
                         EngineSettings(engine, jobs), fresh=fresh, plots=plots)
    return CalibrationResult(method, _frame(result.candidates), _frame(result.answer.table),
                             result.answer.values, result.answer.lines, result.provenance)


def fit_nsga2(ranges: Mapping[str, Tuple[float, float]], target: TargetArgument, budget: int,
              **options: Any) -> CalibrationResult:
    """NSGA-II: `.front` is the last generation's Pareto front, `summary['best']` its best
    compromise."""
    return calibrate("nsga2", ranges, budget, target=target, **options)


def fit_abc(ranges: Mapping[str, Tuple[float, float]], target: TargetArgument, budget: int,
            **options: Any) -> CalibrationResult:
    """ABC-SMC: `.posterior` holds the weighted particles, `summary['parameters']` the means,
    medians and 90 % intervals."""
    return calibrate("abc", ranges, budget, target=target, **options)


def explore_pse(ranges: Mapping[str, Tuple[float, float]], patterns: Sequence[str],
                budget: int, **options: Any) -> CalibrationResult:
    """Pattern space exploration: `.patterns` holds a row per cell found."""
    return calibrate("pse", ranges, budget, patterns=patterns, **options)


def explore_lhs(ranges: Mapping[str, Tuple[float, float]], patterns: Sequence[str],
                budget: int, **options: Any) -> CalibrationResult:
    """A Latin hypercube of the budget, its cells counted as pse counts them."""
    return calibrate("lhs", ranges, budget, patterns=patterns, **options)
