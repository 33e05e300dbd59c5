# Type stubs of the colonysim extension module, for editors and type checkers.
import os
from typing import Any, Iterable, Literal, Mapping, Sequence, SupportsIndex, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_Program = Literal["colony", "colonyfix"]
_Params = Mapping[str, SupportsIndex] | Sequence[SupportsIndex] | None

__version__: str
PALETTE: npt.NDArray[np.uint8]
"""The 16 colours of the screen's palette indices, as (16, 3) uint8 red, green, blue."""

class HeapOverflow(RuntimeError):
    """The heap is too small for the start-up colony or the forage population."""
    exit_code: int

class CheckpointError(Exception):
    """A checkpoint that cannot be resumed; exit_code 66 (unreadable) or 65 (not one)."""
    exit_code: int

class Simulation:
    """One run of the colony or colonyfix program."""
    def __init__(
        self,
        program: _Program = "colony",
        seed: SupportsIndex | None = None,
        params: _Params = None,
        heap_kib: SupportsIndex | None = None,
    ) -> None: ...
    def step(self, n: SupportsIndex = 1) -> None: ...
    @property
    def tick(self) -> int: ...
    @property
    def seed(self) -> int: ...
    @property
    def program(self) -> _Program: ...
    @property
    def params(self) -> dict[str, int]: ...
    @property
    def heap_kib(self) -> int: ...
    def counts(self) -> dict[str, int]: ...
    def stats(self) -> pd.DataFrame: ...
    def summary(self) -> dict[str, int | None]: ...
    def screen(self) -> npt.NDArray[np.uint8]: ...
    def to_png(self, path: _Path) -> None: ...
    def inspect(self, x: SupportsIndex, y: SupportsIndex) -> list[dict[str, Any]]: ...
    def save(self, path: _Path) -> None: ...
    @staticmethod
    def load(path: _Path) -> Simulation: ...

@overload
def ensemble(
    seeds: Iterable[SupportsIndex],
    ticks: SupportsIndex,
    program: _Program = "colony",
    params: _Params = None,
    heap_kib: SupportsIndex | None = None,
    jobs: SupportsIndex | None = None,
    stats: Literal[False] = False,
) -> pd.DataFrame: ...
@overload
def ensemble(
    seeds: Iterable[SupportsIndex],
    ticks: SupportsIndex,
    program: _Program = "colony",
    params: _Params = None,
    heap_kib: SupportsIndex | None = None,
    jobs: SupportsIndex | None = None,
    *,
    stats: Literal[True],
) -> tuple[pd.DataFrame, pd.DataFrame]: ...
@overload
def scan(
    points: pd.DataFrame | Iterable[Mapping[str, SupportsIndex]],
    seeds: Iterable[SupportsIndex],
    ticks: SupportsIndex,
    program: _Program = "colony",
    heap_kib: SupportsIndex | None = None,
    jobs: SupportsIndex | None = None,
    stats: Literal[False] = False,
) -> pd.DataFrame: ...
@overload
def scan(
    points: pd.DataFrame | Iterable[Mapping[str, SupportsIndex]],
    seeds: Iterable[SupportsIndex],
    ticks: SupportsIndex,
    program: _Program = "colony",
    heap_kib: SupportsIndex | None = None,
    jobs: SupportsIndex | None = None,
    *,
    stats: Literal[True],
) -> tuple[pd.DataFrame, pd.DataFrame]: ...

class Forage:
    """One run of the forage program with its population typed."""
    def __init__(
        self,
        population: SupportsIndex,
        seed: SupportsIndex | None = None,
        heap_kib: SupportsIndex | None = None,
    ) -> None: ...
    def step(self, n: SupportsIndex = 1) -> None: ...
    def finish(self) -> int: ...
    @property
    def passes(self) -> int: ...
    @property
    def builds(self) -> int: ...
    @property
    def population(self) -> int: ...
    @property
    def seed(self) -> int: ...
    def screen(self) -> npt.NDArray[np.uint8]: ...
    def to_png(self, path: _Path) -> None: ...
    def inspect(self, x: SupportsIndex, y: SupportsIndex) -> list[dict[str, Any]]: ...
    def save(self, path: _Path) -> None: ...
    @staticmethod
    def load(path: _Path) -> Forage: ...
