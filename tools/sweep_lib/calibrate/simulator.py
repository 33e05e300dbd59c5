"""The models a calibration runs. A simulator takes parameter values and a seed and gives a run's
outputs, or fails. Three kinds: the colony programs of this tree (or a path to one), any command
that reads `Name=value` lines on standard input (the parameters, then `seed=N`) and prints
`column,value` lines, and, from Python, a function."""

from __future__ import annotations

import csv
import hashlib
import os
import signal
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Dict, List, Mapping, Optional, Protocol, Tuple

from ..definition import BIN
from .errors import usage_error
from .outputs import RunOutput
from .target import parse_number

# The parameter file's order and its three groups of values.
NAMES = ("BugLifeSpan", "CubLifeSpan", "SlaveLifeSpan", "HunterLifeSpan", "SlaveMatureAge",
         "HunterMatureAge", "SlaveGestation", "HunterGestation", "SlaveLitter", "HunterLitter",
         "HunterSightRange")
GROUPS = (4, 4, 3)
# A negative parameter is read as a huge unsigned count, so the response jumps at 0: a search
# over a range reaching below 0 would see two models.
COLONY_LOW, COLONY_HIGH = 0, 32767
# The summary's columns that are empty while the event has not happened: the run's ticks then.
_EVENT_SUFFIX = "_died_out"


class RunFailed(Exception):
    """The simulator failed on one run: it ended with an error or printed what is not outputs."""


class RunInterrupted(RunFailed):
    """The run was ended by a signal that stops work (Ctrl-C, a cancelled job): no verdict on
    the model, so the run is not kept and runs again."""


def check_exit(code: int, message: str) -> None:
    if code < 0 and -code in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        raise RunInterrupted(message)
    if code != 0:
        raise RunFailed(message)


def sha256_of(path: Path) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


class Simulator(Protocol):
    integer: bool

    def run(self, params: Mapping[str, float], seed: int, work: Path) -> RunOutput: ...

    def spec(self) -> Dict[str, Any]: ...

    def provenance(self) -> Dict[str, str]: ...

    def check_names(self, names: List[str], bounds: Dict[str, Tuple[float, float]]) -> None: ...


def _value_text(value: float, integer: bool) -> str:
    return str(int(round(value))) if integer else repr(float(value))


@dataclass
class ColonySimulator:
    """A colony program run headless for `ticks` ticks; its summary row gives the values, and its
    statistics file the per-tick `series_columns` when some are needed."""

    program: Path
    ticks: int
    base: Tuple[int, ...]
    series_columns: Tuple[str, ...] = ()
    heap_kib: Optional[int] = None
    integer: bool = True

    def check_names(self, names: List[str], bounds: Dict[str, Tuple[float, float]]) -> None:
        for name in names:
            if name not in NAMES:
                raise usage_error(f"--range {name}: not a parameter of colony (names: "
                                  f"{' '.join(NAMES)})")
            low, high = bounds[name]
            if low < COLONY_LOW or high > COLONY_HIGH or low != int(low) or high != int(high):
                raise usage_error(f"--range {name}={low:g}:{high:g}: outside the whole numbers "
                                  f"{COLONY_LOW}..{COLONY_HIGH} the search can take")

    def parameter_file(self, params: Mapping[str, float]) -> str:
        tokens = [str(v) for v in self.base]
        for name, value in params.items():
            tokens[NAMES.index(name)] = _value_text(value, True)
        lines, at = [], 0
        for size in GROUPS:
            lines.append(" ".join(tokens[at: at + size]))
            at += size
        return "\n".join(lines) + "\n"

    def run(self, params: Mapping[str, float], seed: int, work: Path) -> RunOutput:
        work.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=work, prefix=".run-") as place:
            here = Path(place)
            (here / "params.dat").write_text(self.parameter_file(params), encoding="utf-8")
            args = [str(self.program), "--headless", "--ticks", str(self.ticks), "--seed",
                    str(seed), "--params", "params.dat", "--summary"]
            if self.series_columns:
                args += ["--stats", "stats.csv"]
            if self.heap_kib is not None:
                args += ["--heap-kib", str(self.heap_kib)]
            try:
                done = subprocess.run(args, cwd=here, stdin=subprocess.DEVNULL,
                                      capture_output=True)
            except OSError as e:
                raise RunFailed(f"{self.program} cannot be started: {e.strerror}") from None
            check_exit(done.returncode, f"{self.program.name} exit {done.returncode}: "
                       + _last_line(done.stderr))
            values = self._summary(done.stdout.decode("utf-8", "replace"), seed)
            ticks: Tuple[int, ...] = ()
            series: Dict[str, Tuple[float, ...]] = {}
            if self.series_columns:
                ticks, series = self._series(here / "stats.csv")
        return RunOutput(values=values, ticks=ticks, series=series)

    def _summary(self, stdout: str, seed: int) -> Dict[str, Optional[float]]:
        lines = [line for line in stdout.splitlines() if line and not line.startswith("#")]
        if len(lines) != 2:
            raise RunFailed("the program's summary is not one header and one row")
        header, row = next(csv.reader([lines[0]])), next(csv.reader([lines[1]]))
        if len(header) != len(row):
            raise RunFailed("the program's summary row does not match its header")
        fields = dict(zip(header, row))
        if fields.get("seed") != str(seed) or fields.get("ticks") != str(self.ticks):
            raise RunFailed(f"the summary is not of seed {seed} after {self.ticks} ticks")
        out: Dict[str, Optional[float]] = {}
        for name, text in fields.items():
            value = parse_number(text)
            if value is None and name.endswith(_EVENT_SUFFIX) and text == "":
                value = float(self.ticks)
            out[name] = value
        return out

    def _series(self, path: Path) -> Tuple[Tuple[int, ...], Dict[str, Tuple[float, ...]]]:
        try:
            text = path.read_text(encoding="utf-8")
        except OSError as e:
            raise RunFailed(f"no statistics file: {e.strerror}") from None
        lines = [line for line in text.splitlines() if line and not line.startswith("#")]
        header = lines[0].split(",") if lines else []
        absent = [c for c in self.series_columns if c not in header]
        if absent or "tick" not in header:
            raise RunFailed(f"the statistics file has no column {', '.join(absent) or 'tick'}")
        at = [header.index(c) for c in self.series_columns]
        tick_at = header.index("tick")
        ticks: List[int] = []
        columns: List[List[float]] = [[] for _ in at]
        for line in lines[1:]:
            fields = line.split(",")
            ticks.append(int(fields[tick_at]))
            for values, i in zip(columns, at):
                values.append(float(fields[i]))
        return tuple(ticks), {c: tuple(v) for c, v in zip(self.series_columns, columns)}

    def spec(self) -> Dict[str, Any]:
        return {"kind": "colony", "program": str(self.program), "ticks": self.ticks,
                "base": list(self.base), "series_columns": list(self.series_columns),
                "heap_kib": self.heap_kib}

    def provenance(self) -> Dict[str, str]:
        return {"program": str(self.program), "program_sha256": sha256_of(self.program),
                "ticks": str(self.ticks),
                "base": " ".join(f"{n}={v}" for n, v in zip(NAMES, self.base))}


def _last_line(stderr: bytes) -> str:
    lines = stderr.decode("utf-8", "replace").strip().splitlines()
    return lines[-1][:200] if lines else "(nothing on stderr)"


@dataclass
class CommandSimulator:
    """A shell command: the parameters, then `seed=N`, as `Name=value` lines on its standard
    input; `column,value` lines (and '#' or blank lines) on its standard output."""

    command: str
    integer: bool = False
    # Where it runs: where the calibration was started, so that a relative path in the
    # command means what it meant there.
    cwd: str = field(default_factory=os.getcwd)

    def check_names(self, names: List[str], bounds: Dict[str, Tuple[float, float]]) -> None:
        for name in names:
            if name == "seed":
                raise usage_error("--range seed: the seed is the tool's, not a parameter")

    def run(self, params: Mapping[str, float], seed: int, work: Path) -> RunOutput:
        text = "".join(f"{n}={_value_text(v, self.integer)}\n" for n, v in params.items())
        text += f"seed={seed}\n"
        try:
            done = subprocess.run(["/bin/sh", "-c", self.command], cwd=self.cwd,
                                  input=text.encode(), capture_output=True)
        except OSError as e:
            raise RunFailed(f"the simulator cannot be started: {e.strerror}") from None
        check_exit(done.returncode, f"the simulator ended with exit {done.returncode}: "
                   + _last_line(done.stderr))
        return RunOutput(values=parse_outputs(done.stdout.decode("utf-8", "replace")))

    def spec(self) -> Dict[str, Any]:
        return {"kind": "command", "command": self.command, "integer": self.integer,
                "cwd": self.cwd}

    def provenance(self) -> Dict[str, str]:
        return {"simulator": self.command}


def parse_outputs(stdout: str) -> Dict[str, Optional[float]]:
    """`column,value` lines; anything else is not a simulator's output."""
    values: Dict[str, Optional[float]] = {}
    for number, line in enumerate(stdout.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split(",")
        value = parse_number(fields[1]) if len(fields) == 2 else None
        if len(fields) != 2 or not fields[0].strip() or value is None:
            raise RunFailed(f"output line {number} is not column,value with a number: "
                            f"{line[:80]!r}")
        values[fields[0].strip()] = value
    if not values:
        raise RunFailed("the simulator printed no column,value line")
    return values


@dataclass
class FunctionSimulator:
    """A Python function (parameters, seed) -> {column: value}; only for calls from Python."""

    function: Callable[[Dict[str, float], int], Mapping[str, float]]
    integer: bool = False

    def check_names(self, names: List[str], bounds: Dict[str, Tuple[float, float]]) -> None:
        pass

    def run(self, params: Mapping[str, float], seed: int, work: Path) -> RunOutput:
        try:
            got = self.function(dict(params), seed)
            values: Dict[str, Optional[float]] = {str(k): float(v) for k, v in got.items()}
        except Exception as e:  # the model's own fault: that run fails, the search goes on
            raise RunFailed(f"the function raised {type(e).__name__}: {e}") from None
        return RunOutput(values=values)

    def spec(self) -> Dict[str, Any]:
        name = getattr(self.function, "__qualname__", repr(self.function))
        return {"kind": "function", "function": f"{self.function.__module__}.{name}"}

    def provenance(self) -> Dict[str, str]:
        return {"simulator": self.spec()["function"]}


def read_base(path: Path) -> Tuple[int, ...]:
    """The eleven values of a parameter file (the values of the parameters not varied)."""
    try:
        tokens = path.read_text(encoding="utf-8").split()
    except (OSError, UnicodeDecodeError) as e:
        raise usage_error(f"--base {path}: {getattr(e, 'strerror', None) or e}") from None
    if len(tokens) < len(NAMES) or not all(t.lstrip("+-").isdigit() for t in tokens[:11]):
        raise usage_error(f"--base {path}: not eleven whole numbers")
    return tuple(int(t) for t in tokens[:len(NAMES)])


def resolve_program(text: str) -> Path:
    if text in ("colony", "colonyfix"):
        path = BIN / text
    else:
        path = Path(text).resolve()
    if not path.is_file() or not os.access(path, os.X_OK):
        raise usage_error(f"--program {text}: {path} is not an executable program (build it: "
                          "cmake --build --preset release)")
    return path


def from_spec(spec: Mapping[str, Any]) -> Simulator:
    """The simulator a calibration's definition names (a function cannot be named)."""
    if spec["kind"] == "colony":
        return ColonySimulator(program=Path(spec["program"]), ticks=int(spec["ticks"]),
                               base=tuple(spec["base"]),
                               series_columns=tuple(spec["series_columns"]),
                               heap_kib=spec.get("heap_kib"))
    if spec["kind"] == "command":
        return CommandSimulator(command=spec["command"], integer=bool(spec["integer"]),
                                cwd=spec["cwd"])
    raise usage_error("a calibration with a Python function runs only from Python")
