"""Per-tick series in sweeps: each run's statistics file kept (compressed) in DIR/stats, whole
also when the run went on from checkpoints, and outputs reduced from a per-tick column.

A run's segments (its first part and each part that went on from a checkpoint) write their own
statistics files, work/pNNNN-sSEED.stats-K.csv; when the run is done they are joined: every
segment's rows up to the tick the next one went on from (its '# resumed_tick'), the last one's
whole, under the first one's notes. A series that is not every tick 1..T (a segment killed
outright loses the rows it had not written out) makes the run start over.

The reductions, a fixed set (nothing is evaluated): COL@T (the value at tick T), mean(COL),
max(COL), min(COL), last(COL), ticks_above(COL,V) (the number of ticks with COL > V).
"""

from __future__ import annotations

import gzip
import io
import math
import os
import re
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, Sequence

from .common import DATA_EXIT, USAGE_EXIT, fail, write_atomically

SEGMENT = re.compile(r"p[0-9]{4,}-s[0-9]+\.stats-([0-9]+)\.csv")
REDUCTION = re.compile(r"(?:(mean|max|min|last)\((\w+)\)|(\w+)@([0-9]+)|"
                       r"ticks_above\((\w+),\s*([+-]?[0-9]+(?:\.[0-9]+)?)\))")


@dataclass(frozen=True)
class Reduction:
    text: str
    kind: str      # "at", "mean", "max", "min", "last", "ticks_above"
    column: str
    value: float = 0.0

    def apply(self, ticks: Sequence[int], values: Sequence[float]) -> float:
        if not values:
            return math.nan
        if self.kind == "at":
            at = int(self.value)
            for tick, v in zip(ticks, values):
                if tick == at:
                    return v
            fail(DATA_EXIT, f"--output {self.text}: no tick {at} in the run's series (it has "
                            f"{ticks[0]}..{ticks[-1]})")
        if self.kind == "mean":
            return sum(values) / len(values)
        if self.kind == "max":
            return max(values)
        if self.kind == "min":
            return min(values)
        if self.kind == "last":
            return values[-1]
        return float(sum(1 for v in values if v > self.value))


def parse_reduction(text: str) -> Optional[Reduction]:
    """The reduction `text` names, None when it is a plain column's name."""
    match = REDUCTION.fullmatch(text.strip())
    if not match:
        if re.search(r"[()@,]", text):
            fail(USAGE_EXIT, f"--output {text}: a summary column or one of COL@T, mean(COL), "
                             "max(COL), min(COL), last(COL), ticks_above(COL,V)")
        return None
    kind, column, at_column, at, above_column, above = match.groups()
    if kind:
        return Reduction(text, kind, column)
    if at_column:
        return Reduction(text, "at", at_column, float(at))
    return Reduction(text, "ticks_above", above_column, float(above))


def segment_path(work: Path, run: str, segment: int) -> Path:
    return work / f"{run}.stats-{segment}.csv"


def next_segment(work: Path, run: str) -> Path:
    """Where the next part of a run writes its statistics: after every part there is."""
    taken = [int(m.group(1)) for n in os.listdir(work)
             if n.startswith(run + ".") and (m := SEGMENT.fullmatch(n))]
    return segment_path(work, run, max(taken, default=0) + 1)


def segments(work: Path, run: str) -> list[Path]:
    found = sorted((int(m.group(1)), n) for n in os.listdir(work)
                   if n.startswith(run + ".") and (m := SEGMENT.fullmatch(n)))
    return [work / n for _, n in found]


def remove_segments(work: Path, run: str) -> None:
    for path in segments(work, run):
        path.unlink()


def join(parts: list[str], ticks: int) -> Optional[str]:
    """The statistics file of the whole run from its parts' texts, or None when the rows are
    not every tick 1..ticks once."""
    if not parts:
        return None
    head: list[str] = []
    header = ""
    rows: list[str] = []
    tail: list[str] = []
    for index, text in enumerate(parts):
        lines = text.splitlines()
        notes = [line for line in lines if line.startswith("# ")]
        body = [line for line in lines if line and not line.startswith("#")]
        if not body:
            return None
        resumed = next((int(n.split()[2]) for n in notes if n.startswith("# resumed_tick ")),
                       None)
        if index == 0:
            if resumed is not None:
                return None
            header = body[0]
            head = [line for line in lines[: lines.index(body[0])] if line.startswith("# ")]
        elif body[0] != header or resumed is None:
            return None
        else:
            rows = [r for r in rows if int(r.split(",", 1)[0]) <= resumed]
        rows += body[1:]
        tail = [line for line in lines[lines.index(body[-1]) + 1:] if line.startswith("# ")]
    try:
        seen = [int(r.split(",", 1)[0]) for r in rows]
    except ValueError:
        return None
    if seen != list(range(1, ticks + 1)):
        return None
    return "\n".join(head + [header] + rows + tail) + "\n"


def keep(work: Path, run: str, kept: Path, ticks: int) -> bool:
    """Joins the run's parts into `kept` (compressed) and removes them; False when they do not
    make the whole series (the run must start over)."""
    parts = []
    for path in segments(work, run):
        try:
            parts.append(path.read_text(encoding="utf-8"))
        except (OSError, UnicodeDecodeError):
            return False
    whole = join(parts, ticks)
    if whole is None:
        return False
    kept.parent.mkdir(exist_ok=True)
    write_atomically(kept, gzip.compress(whole.encode("utf-8"), 6, mtime=0))
    remove_segments(work, run)
    return True


def read_column(path: Path, column: str) -> tuple[list[int], list[float]]:
    """The ticks and one column of a kept statistics file."""
    try:
        text = gzip.decompress(path.read_bytes()).decode("utf-8")
    except (OSError, EOFError, UnicodeDecodeError, gzip.BadGzipFile) as e:
        fail(DATA_EXIT, f"{path}: not a kept statistics file ({e})")
    lines = [line for line in io.StringIO(text).read().splitlines()
             if line and not line.startswith("#")]
    header = lines[0].split(",") if lines else []
    if "tick" not in header or column not in header:
        fail(DATA_EXIT, f"{path}: no column {column!r} (columns: {', '.join(header)})")
    at, tick_at = header.index(column), header.index("tick")
    ticks, values = [], []
    for line in lines[1:]:
        fields = line.split(",")
        ticks.append(int(fields[tick_at]))
        values.append(float(fields[at]))
    return ticks, values
