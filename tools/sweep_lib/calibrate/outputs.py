"""A run's outputs and the few quantities taken from them: a summary column, or a reduction of a
per-tick column (`max(COL)`, `min(COL)`, `mean(COL)`, `last(COL)`, `COL@T`). A fixed set of
forms, parsed, never evaluated."""

from __future__ import annotations

import math
import re
from dataclasses import dataclass, field
from typing import Dict, Optional, Tuple

from .errors import usage_error

REDUCTIONS = ("max", "min", "mean", "last")
_CALL = re.compile(r"(max|min|mean|last)\(([A-Za-z_][A-Za-z0-9_]*)\)")
_AT = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)@([0-9]+)")
_COLUMN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


@dataclass(frozen=True)
class RunOutput:
    """What one run gave: summary values (None where a value is empty) and, when asked for,
    per-tick columns over `ticks`."""

    values: Dict[str, Optional[float]]
    ticks: Tuple[int, ...] = ()
    series: Dict[str, Tuple[float, ...]] = field(default_factory=dict)


class MissingOutput(Exception):
    """The run did not give a quantity that is needed: the run counts as failed."""


@dataclass(frozen=True)
class Quantity:
    """A summary column (`reduction` ''), a reduction of a per-tick column, or one at a tick."""

    text: str
    column: str
    reduction: str = ""
    tick: int = 0

    @property
    def needs_series(self) -> bool:
        return self.reduction != ""

    def of(self, run: RunOutput) -> float:
        if not self.needs_series:
            value = run.values.get(self.column)
            if value is None:
                raise MissingOutput(f"no value of {self.column}")
            return value
        series = run.series.get(self.column)
        if not series:
            raise MissingOutput(f"no per-tick column {self.column}")
        if self.reduction == "max":
            return max(series)
        if self.reduction == "min":
            return min(series)
        if self.reduction == "mean":
            return sum(series) / len(series)
        if self.reduction == "last":
            return series[-1]
        if self.tick not in run.ticks:
            raise MissingOutput(f"no tick {self.tick} of {self.column}")
        return series[run.ticks.index(self.tick)]


def parse_quantity(text: str, where: str) -> Quantity:
    text = text.strip()
    call = _CALL.fullmatch(text)
    if call:
        return Quantity(text, call.group(2), call.group(1))
    at = _AT.fullmatch(text)
    if at:
        return Quantity(text, at.group(1), "at", int(at.group(2)))
    if _COLUMN.fullmatch(text):
        return Quantity(text, text)
    forms = ", ".join(r + "(COL)" for r in REDUCTIONS)
    raise usage_error(f"{where}: {text!r} is not a column, {forms} or COL@TICK")


@dataclass(frozen=True)
class Pattern:
    quantity: Quantity
    low: float
    high: float
    bins: int

    def cell(self, value: float) -> int:
        """The bin of a value; values beyond the bounds count in the edge bins."""
        at = math.floor((value - self.low) / (self.high - self.low) * self.bins)
        return min(self.bins - 1, max(0, at))

    def text(self) -> str:
        return f"{self.quantity.text}:{self.low:g}:{self.high:g}:{self.bins}"


def parse_pattern(text: str) -> Pattern:
    parts = text.rsplit(":", 3)
    if len(parts) != 4:
        raise usage_error(f"--pattern {text}: expected OUTPUT:LO:HI:BINS")
    quantity = parse_quantity(parts[0], f"--pattern {text}")
    try:
        low, high, bins = float(parts[1]), float(parts[2]), int(parts[3])
    except ValueError:
        raise usage_error(f"--pattern {text}: LO and HI must be numbers, BINS a whole "
                          "number") from None
    if not (math.isfinite(low) and math.isfinite(high) and low < high) or not 1 <= bins <= 1000:
        raise usage_error(f"--pattern {text}: needs LO < HI and BINS from 1 to 1000")
    return Pattern(quantity, low, high, bins)
