"""What a calibration fits: a statistics file (a time series per column, one row per tick) or a
table of summary values (`column,value` lines), and which of its outputs are fitted."""

from __future__ import annotations

import csv
import hashlib
import math
import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

from .errors import data_error, usage_error

NUMBER = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?")


def parse_number(text: str) -> Optional[float]:
    """A finite decimal number, or None (no 'nan', 'inf' or hexadecimal)."""
    text = text.strip()
    if not NUMBER.fullmatch(text):
        return None
    value = float(text)
    return value if math.isfinite(value) else None


@dataclass(frozen=True)
class Target:
    """The observed data. `kind` is 'series' (values by tick for each column) or 'values'."""

    kind: str
    path: str
    sha256: str
    fit: Tuple[str, ...]
    series: Dict[str, Tuple[float, ...]] = field(default_factory=dict)
    ticks: Tuple[int, ...] = ()
    values: Dict[str, float] = field(default_factory=dict)

    @property
    def last_tick(self) -> int:
        return self.ticks[-1] if self.ticks else 0


def _data_lines(text: str) -> List[str]:
    return [line for line in text.splitlines() if line.strip() and not line.startswith("#")]


def read_target(path: Path, fit: Optional[Sequence[str]] = None,
                ticks_fit: Optional[Tuple[int, int]] = None) -> Target:
    """The target in `path`: a statistics file (a header starting with `tick`) or `column,value`
    lines. `fit` chooses columns (default: every column of a summary table; a series needs it);
    `ticks_fit` (A, B) keeps ticks A..B of a series."""
    try:
        raw = path.read_bytes()
    except OSError as e:
        raise usage_error(f"--target {path}: {e.strerror}") from None
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        raise data_error(f"--target {path}: not a text file") from None
    digest = hashlib.sha256(raw).hexdigest()
    lines = _data_lines(text)
    if not lines:
        raise data_error(f"--target {path}: no data (a statistics file or column,value lines)")
    header = next(csv.reader([lines[0]]))
    if header and header[0].strip() == "tick":
        return _read_series(path, digest, header, lines[1:], fit, ticks_fit)
    if ticks_fit is not None:
        raise usage_error("--ticks-fit: only with a target that is a statistics file")
    return _read_values(path, digest, lines, fit)


def _read_series(path: Path, digest: str, header: List[str], rows: List[str],
                 fit: Optional[Sequence[str]], ticks_fit: Optional[Tuple[int, int]]) -> Target:
    header = [h.strip() for h in header]
    if not fit:
        raise usage_error(f"--target {path} is a series: --fit names its fitted columns "
                          f"(of {', '.join(header[1:])})")
    absent = [c for c in fit if c not in header or c == "tick"]
    if absent:
        raise data_error(f"--target {path}: no column {', '.join(absent)} (it has "
                         f"{', '.join(header[1:])})")
    at = [header.index(c) for c in fit]
    ticks: List[int] = []
    columns: Dict[str, List[float]] = {c: [] for c in fit}
    for number, line in enumerate(rows, 2):
        row = next(csv.reader([line]))
        if len(row) != len(header):
            raise data_error(f"--target {path}: row {number} has {len(row)} fields, the header "
                             f"{len(header)}")
        tick = parse_number(row[0])
        if tick is None or tick != int(tick) or (ticks and int(tick) <= ticks[-1]):
            raise data_error(f"--target {path}: row {number}: tick {row[0]!r} is not a whole "
                             "number after the one before")
        values = [parse_number(row[i]) for i in at]
        for c, v, i in zip(fit, values, at):
            if v is None:
                raise data_error(f"--target {path}: row {number}: {c} is not a number: "
                                 f"{row[i]!r}")
            columns[c].append(v)
        ticks.append(int(tick))
    if not ticks:
        raise data_error(f"--target {path}: a header and no rows")
    if ticks_fit is not None:
        low, high = ticks_fit
        if low < ticks[0] or high > ticks[-1]:
            raise data_error(f"--ticks-fit {low}:{high}: the target has ticks {ticks[0]} to "
                             f"{ticks[-1]}")
        keep = [i for i, t in enumerate(ticks) if low <= t <= high]
        ticks = [ticks[i] for i in keep]
        columns = {c: [v[i] for i in keep] for c, v in columns.items()}
    return Target(kind="series", path=str(path), sha256=digest, fit=tuple(fit),
                  series={c: tuple(v) for c, v in columns.items()}, ticks=tuple(ticks))


def _read_values(path: Path, digest: str, lines: List[str],
                 fit: Optional[Sequence[str]]) -> Target:
    values: Dict[str, float] = {}
    for number, line in enumerate(lines, 1):
        row = [f.strip() for f in next(csv.reader([line]))]
        if number == 1 and row == ["column", "value"]:
            continue
        if len(row) != 2 or not row[0]:
            raise data_error(f"--target {path}: line {number} is not column,value: {line!r}")
        value = parse_number(row[1])
        if value is None:
            raise data_error(f"--target {path}: {row[0]}: not a number: {row[1]!r}")
        if row[0] in values:
            raise data_error(f"--target {path}: {row[0]} is given twice")
        values[row[0]] = value
    if not values:
        raise data_error(f"--target {path}: no column,value lines")
    chosen = list(fit) if fit else list(values)
    absent = [c for c in chosen if c not in values]
    if absent:
        raise data_error(f"--target {path}: no value for {', '.join(absent)} (it has "
                         f"{', '.join(values)})")
    return Target(kind="values", path=str(path), sha256=digest, fit=tuple(chosen),
                  values={c: values[c] for c in chosen})


def median_series(stats_files: Sequence[Path], columns: Sequence[str]) -> str:
    """A target made of runs: per tick, the median of each column over the statistics files
    (runs of one model with several seeds), as a statistics file of those columns."""
    import statistics
    tables = [read_target(path, list(columns)) for path in stats_files]
    ticks = tables[0].ticks
    if any(t.ticks != ticks for t in tables):
        raise data_error("the statistics files do not cover the same ticks")
    lines = [f"# median of {len(tables)} runs: " + " ".join(t.path for t in tables),
             "tick," + ",".join(columns)]
    for i, tick in enumerate(ticks):
        values = [statistics.median(t.series[c][i] for t in tables) for c in columns]
        lines.append(f"{tick}," + ",".join(f"{v:g}" for v in values))
    return "\n".join(lines) + "\n"
