"""A sweep's definition from the command line: its axes or design, its points, programs, heaps,
base parameters, ticks and seeds. Two sweeps with the same definition are the same sweep, whose
runs one can take over from the other."""

from __future__ import annotations

import hashlib
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Optional

from . import designs
from .common import (HEAP, MAX_HEAP_KIB, NAMES, PROGRAM, USAGE_EXIT, fail, parse_int, read_text)
from .designs import Design, DesignRequest, Point, Value

TOOLS = Path(__file__).resolve().parent.parent
ROOT = TOOLS.parent
BIN = ROOT / "build" / "release" / "bin"
DEFAULT_BASE = ROOT / "data" / "drive_c" / "apps" / "msoffice" / "access" / "antdata.dat"
try:  # an installed copy: the installed programs and drive C:, relative to itself
    from .installed import BIN as INSTALLED_BIN, DEFAULT_BASE as INSTALLED_BASE
    BIN, DEFAULT_BASE = Path(INSTALLED_BIN), Path(INSTALLED_BASE)
except ImportError:
    pass
PROGRAM_KINDS = ("colony", "colonyfix")


def axis_bounds(name: str, where: str) -> tuple[int, int]:
    if name in NAMES:
        return -32768, 32767
    if name == HEAP:
        return 1, MAX_HEAP_KIB
    fail(USAGE_EXIT, f"{where}: unknown parameter {name!r} (names: {' '.join(NAMES)} {HEAP})")


def parse_axis(name: str, values_text: str, where: str, axes: dict[str, list[Value]]) -> None:
    """Name = v1, v2, ... into axes[Name]; `program` takes program names or paths."""
    name = name.strip()
    if name != PROGRAM:
        axis_bounds(name, where)
    if name in axes:
        fail(USAGE_EXIT, f"{where}: {name} is given twice")
    texts = [v.strip() for v in values_text.split(",")]
    if texts == [""] or "" in texts:
        fail(USAGE_EXIT, f"{where}: {name} needs values separated by commas")
    values: list[Value]
    if name == PROGRAM:
        values = list(texts)
    else:
        low, high = axis_bounds(name, where)
        values = [parse_int(v, f"{where}: {name}", low, high) for v in texts]
    if len(set(values)) != len(values):
        fail(USAGE_EXIT, f"{where}: {name} has a value twice")
    axes[name] = values


def read_grid(path: str, axes: dict[str, list[Value]]) -> None:
    try:
        lines = read_text(path, 1 << 20).splitlines()
    except OSError as e:
        fail(USAGE_EXIT, f"grid file {path}: {e.strerror or e}")
    except UnicodeDecodeError:
        fail(USAGE_EXIT, f"grid file {path}: not UTF-8 text")
    for number, line in enumerate(lines, 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if "=" not in line:
            fail(USAGE_EXIT, f"{path}:{number}: expected 'Name = v1, v2, ...'")
        name, values = line.split("=", 1)
        parse_axis(name, values, f"{path}:{number}", axes)


def grid_axes(request: DesignRequest) -> dict[str, list[Value]]:
    """The axes of --grid FILE and --set Name=v1,v2,..., in their order."""
    axes: dict[str, list[Value]] = {}
    if request.grid_file:
        read_grid(request.grid_file, axes)
    for entry in request.sets:
        if "=" not in entry:
            fail(USAGE_EXIT, f"--set {entry}: expected Name=v1,v2,...")
        name, values = entry.split("=", 1)
        parse_axis(name, values, "--set", axes)
    return axes


def read_base(path: Path) -> list[str]:
    """The first eleven tokens of a parameter file, as written (the program's token rules)."""
    try:
        with open(path, "rb") as f:
            data = f.read(1 << 20)
    except OSError as e:
        fail(USAGE_EXIT, f"base file {path}: {e.strerror}")
    data = data.split(b"\x1a", 1)[0]  # code 26 ends the text
    raw = re.findall(rb"[^\x00-\x20]+", data)
    if len(raw) < len(NAMES):
        fail(USAGE_EXIT, f"base file {path}: {len(raw)} values, not {len(NAMES)}")
    tokens = [t.decode("latin-1") for t in raw[: len(NAMES)]]
    for name, token in zip(NAMES, tokens):
        if not re.fullmatch(r"[+-]?[0-9]+|\$[0-9A-Fa-f]+", token):
            fail(USAGE_EXIT, f"base file {path}: {name} is not a number: {token!r}")
    return tokens


def file_sha256(path: Path) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


@dataclass(frozen=True)
class Program:
    """A program a sweep runs, as its label names it: `colony` (this tree's build) or a path."""

    label: str
    path: Path
    kind: str
    version: str
    sha256: str

    def commit(self) -> str:
        match = re.search(r"^commit (\S+)", self.version, re.M)
        return match.group(1) if match else "unknown"

    def modified(self) -> str:
        match = re.search(r"^modified (\S+)", self.version, re.M)
        return match.group(1) if match else "unknown"


def resolve_program(text: str) -> Program:
    """The program named as `colony` (this tree's build) or by its path, with its --version
    and the SHA-256 of its binary."""
    path = Path(text if "/" in text else BIN / text).absolute()
    if not (path.is_file() and path.stat().st_mode & 0o111):
        fail(USAGE_EXIT, f"--program {text}: not an executable file (build it first)")
    try:
        said = subprocess.run([str(path), "--version"], capture_output=True, text=True,
                              timeout=30, stdin=subprocess.DEVNULL, errors="replace")
    except (OSError, subprocess.TimeoutExpired) as e:
        fail(USAGE_EXIT, f"--program {text}: cannot be run ({e})")
    version = said.stdout.strip()
    kind = version.split()[0] if version else ""
    if said.returncode != 0 or kind not in PROGRAM_KINDS:
        fail(USAGE_EXIT, f"--program {text}: not colony or colonyfix (its --version says "
                         f"{version.splitlines()[0] if version else 'nothing'!r})")
    try:
        digest = file_sha256(path)
    except OSError as e:
        fail(USAGE_EXIT, f"--program {text}: cannot be read ({e.strerror})")
    return Program(text, path, kind, version, digest)


@dataclass
class Definition:
    """What makes a sweep this sweep: equal definitions are one sweep."""

    design: Design
    axes: list[str]
    points: list[Point]
    fixed: dict[str, Optional[Value]]
    programs: dict[str, str]
    base: list[str]
    ticks: int
    seeds: list[int]

    def to_json(self) -> dict[str, Any]:
        return {"design": self.design.to_json(), "axes": list(self.axes),
                "points": [list(p) for p in self.points], "fixed": dict(self.fixed),
                "programs": dict(self.programs), "base": list(self.base), "ticks": self.ticks,
                "seeds": list(self.seeds)}

    @staticmethod
    def from_json(data: Any, where: str) -> "Definition":
        """The definition sweep.json holds; anything else is refused in one line."""
        def bad(what: str) -> None:
            fail(USAGE_EXIT, f"{where}: {what}; not a definition of tools/sweep")

        if not isinstance(data, dict):
            bad("its definition is " + ("null" if data is None else
                                        f"a {type(data).__name__}, not a table"))
        design = Design.from_json(data.get("design"), where)
        axes, points = data.get("axes"), data.get("points")
        if not isinstance(axes, list) or not all(isinstance(a, str) for a in axes):
            bad("its axes are not names")
        if not isinstance(points, list) or not all(
                isinstance(p, list) and len(p) == len(axes) and
                all(type(v) in (int, str) for v in p) for p in points):
            bad("its points are not lists of values, one per axis")
        fixed, programs = data.get("fixed"), data.get("programs")
        if not isinstance(fixed, dict) or set(fixed) != {PROGRAM, HEAP} or \
                not all(v is None or type(v) in (int, str) for v in fixed.values()):
            bad("its fixed program and heap are not given")
        if not isinstance(programs, dict) or not programs or \
                not all(isinstance(v, str) for v in programs.values()):
            bad("its programs are not given")
        base, ticks, seeds = data.get("base"), data.get("ticks"), data.get("seeds")
        if not isinstance(base, list) or len(base) != len(NAMES) or \
                not all(isinstance(t, str) for t in base):
            bad("its base parameters are not eleven values")
        # The programs count ticks in 63 bits: a run of more is none of theirs.
        if type(ticks) is not int or ticks < 1 or ticks >= 2**63:
            bad("its ticks are not a whole number the programs take")
        if not isinstance(seeds, list) or not seeds or \
                not all(type(s) is int and s >= 0 for s in seeds):
            bad("its seeds are not whole numbers")
        return Definition(design, list(axes), [list(p) for p in points], dict(fixed),
                          dict(programs), list(base), ticks, list(seeds))

    def difference(self, other: "Definition") -> Optional[str]:
        """What makes two definitions two sweeps, in a few words, or None when they are one."""
        mine, theirs = self.to_json(), other.to_json()
        words = {"design": "design", "axes": "varied parameters", "points": "points",
                 "fixed": "program or heap", "programs": "programs", "base": "base parameters",
                 "ticks": "ticks", "seeds": "seeds"}
        for key, what in words.items():
            if mine[key] != theirs[key]:
                if key == "ticks":
                    return f"its {what} ({self.ticks} there, {other.ticks} here)"
                if key == "seeds":
                    s, w = self.seeds, other.seeds
                    return f"its seeds ({s[0]}..{s[-1]} there, {w[0]}..{w[-1]} here)"
                return f"its {what}"
        return None

    def points_table(self) -> str:
        return designs.table(self.design.header_lines(self.axes), self.axes, self.points)

    def setting(self, point: int, axis: str) -> Optional[Value]:
        """A point's program or heap: its value on that axis, or the sweep's fixed one."""
        if axis in self.axes:
            return self.points[point][self.axes.index(axis)]
        return self.fixed[axis]


@dataclass
class SweepRequest:
    """The definition's part of the command line."""

    design: DesignRequest
    program: Optional[str] = None
    heap_kib: Optional[str] = None
    base: Optional[str] = None
    ticks: int = 2000
    seed: int = 1
    runs: int = 1


def build(request: SweepRequest, stored: Optional[Definition] = None
          ) -> tuple[Definition, dict[str, Program]]:
    """The definition of the sweep the request asks for, and its programs by label. `stored`
    is the directory's earlier sweep, whose design seed is taken when the request gives none
    and the design is the same otherwise."""
    d = request.design
    axes = grid_axes(d)
    ranges: dict[str, tuple[int, int]] = {}
    for entry in d.ranges:
        designs.parse_range(entry, "--range", axis_bounds, ranges)
    if PROGRAM in ranges:
        fail(USAGE_EXIT, "--range program: the program is not a number (--program a,b with "
                         "--design grid)")
    # --program and --heap-kib are axes of the grid when they list more than one value.
    fixed: dict[str, Optional[Value]] = {PROGRAM: None, HEAP: None}
    for name, given in ((PROGRAM, request.program), (HEAP, request.heap_kib)):
        if given is None:
            continue
        flag = f"--{name.replace('_', '-')}"
        if name in axes or name in ranges:
            fail(USAGE_EXIT, f"{name}: given twice ({flag} and as an axis)")
        values: dict[str, list[Value]] = {}
        parse_axis(name, given, flag, values)
        if len(values[name]) == 1:
            fixed[name] = values[name][0]
        elif d.kind != "grid":
            fail(USAGE_EXIT, f"{flag} {given}: one value with --design {d.kind} (its points "
                             "are drawn over --range alone)")
        else:
            axes = {name: values[name], **axes}
    if PROGRAM in axes and HEAP in axes and list(axes).index(HEAP) < list(axes).index(PROGRAM):
        axes = {PROGRAM: axes.pop(PROGRAM), **axes}
    if PROGRAM not in axes and fixed[PROGRAM] is None:
        fixed[PROGRAM] = "colony"
    if d.kind != "grid" and axes:
        fail(USAGE_EXIT, f"--set and --grid: only with --design grid (--design {d.kind} "
                         "takes --range Name=LO:HI)")
    design = designs.check_design(d, ranges)

    programs: dict[str, Program] = {}
    labels = axes[PROGRAM] if PROGRAM in axes else [str(fixed[PROGRAM])]
    for label in labels:
        programs[str(label)] = resolve_program(str(label))
    varied = [n for n in list(axes) + list(ranges) if n in NAMES]
    if any(p.kind == "colonyfix" for p in programs.values()) and (varied or request.base):
        fail(USAGE_EXIT, "colonyfix: its parameters are fixed (it refuses --params): sweep it "
                         "over --heap-kib and seeds only")
    base = read_base(Path(request.base) if request.base else DEFAULT_BASE)

    if design.kind == "grid":
        names = list(axes)
        points = designs.grid_points(axes)
    else:
        design, points = designs.resolve(d, ranges, stored.design if stored else None)
        names = list(ranges)
    definition = Definition(design, names, points, fixed,
                            {label: str(p.path) for label, p in programs.items()}, base,
                            request.ticks, [request.seed + i for i in range(request.runs)])
    return definition, programs
