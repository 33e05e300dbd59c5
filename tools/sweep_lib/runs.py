"""A sweep's directory and its runs: what sweep.json says, which runs are done, running the rest
(each as one program process that checkpoints when it is stopped), and merging the table.

DIR/sweep.json     the sweep's definition, with the tool's signature
DIR/points.csv     the points, after '#' lines naming the design
DIR/points/        pNNNN.dat, the parameter file of each point (programs that read one)
DIR/runs/          pNNNN-sSEED.csv, the summary of each run that is done; nothing else is ever
                   written there under a name the merge reads, so a run cut off is never merged
DIR/stats/         pNNNN-sSEED.csv.gz, each run's statistics file (with --keep-stats)
DIR/work/          the runs' working directory: their checkpoints (pNNNN-sSEED.ckpt) while
                   they are not done, and the programs' own temporary files
DIR/logs/          pNNNN-sSEED.err, the stderr of each run that failed; the engines' logs
DIR/sweep.csv      the merged table
"""

from __future__ import annotations

import csv
import datetime
import errno
import fcntl
import io
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from types import FrameType, TracebackType
from typing import IO, Any, NamedTuple, Optional

from . import provenance, series
from .common import (GROUPS, HEAP, NAMES, PROGRAM, USAGE_EXIT, SweepError, escaped, fail,
                     is_temporary_name, read_text, write_atomically)
from .definition import PROGRAM_KINDS, Definition

SIGNATURE = "tools/sweep of the colony simulators"
FORMAT = 2
# What the tool of format 1 wrote in sweep.json, and nothing else: such a directory is the
# tool's own, but its runs cannot be taken on.
FORMAT_1_KEYS = {"dir", "program", "ticks", "heap_kib", "names", "points", "seeds", "engine"}
# A run that got the signal ends within its tick and the writing of its outputs; one still
# going this long after it came did not get it (the signal reached this process alone).
FORWARD_AFTER_S = 5.0
INTERRUPT_EXITS = (128 + signal.SIGINT, 128 + signal.SIGTERM)
# The exit code of a run whose outputs could not all be written.
OUTPUT_LOST_EXIT = 74
# sweep.json is small; one larger than this is not the tool's.
SWEEP_FILE_LIMIT = 256 << 20

RUN_FILE = re.compile(r"p([0-9]{4,})-s([0-9]+)\.csv")
Row = dict[str, str]


class RunKey(NamedTuple):
    point: int
    seed: int


def point_name(index: int) -> str:
    return f"p{index:04d}"


def run_name(point: int, seed: int) -> str:
    return f"{point_name(point)}-s{seed}"


def describe(runs: list[RunKey], limit: int = 5) -> str:
    listed = ", ".join(f"{point_name(p)} seed {s}" for p, s in runs[:limit])
    return listed + (f" and {len(runs) - limit} more" if len(runs) > limit else "")


@dataclass
class Sweep:
    """sweep.json: the definition and what the tool knows of its programs and settings."""

    definition: Definition
    kinds: dict[str, str]
    versions: dict[str, str]
    binaries: dict[str, str] = field(default_factory=dict)  # label -> SHA-256 of the binary
    checkpoint_every: Optional[int] = None
    keep_stats: bool = False
    created: str = ""
    host: str = ""
    command: list[str] = field(default_factory=list)
    design_seeds: dict[str, int] = field(default_factory=dict)

    def to_json(self) -> dict[str, Any]:
        settings: dict[str, Any] = {"checkpoint_every": self.checkpoint_every}
        if self.keep_stats:
            settings["keep_stats"] = True
        return {"made_by": SIGNATURE, "format": FORMAT, "definition": self.definition.to_json(),
                "kinds": dict(self.kinds), "versions": dict(self.versions),
                "binaries": dict(self.binaries), "settings": settings, "created": self.created,
                "host": self.host, "command": list(self.command)}

    @staticmethod
    def from_json(data: dict[str, Any], where: str) -> "Sweep":
        definition = Definition.from_json(data.get("definition"), where)
        kinds, versions = data.get("kinds"), data.get("versions", {})
        if not isinstance(kinds, dict) or set(kinds) != set(definition.programs) or \
                not all(k in PROGRAM_KINDS for k in kinds.values()):
            fail(USAGE_EXIT, f"{where}: its programs' kinds are not given")
        binaries = data.get("binaries", {})
        settings = data.get("settings", {})
        for name, value in (("versions", versions), ("binaries", binaries),
                            ("settings", settings)):
            if not isinstance(value, dict):
                fail(USAGE_EXIT, f"{where}: its {name} are not a table")
        every = settings.get("checkpoint_every")
        if every is not None and (type(every) is not int or every < 1):
            fail(USAGE_EXIT, f"{where}: its checkpoint_every is not a whole number")
        command = data.get("command", [])
        return Sweep(definition, dict(kinds), {str(k): str(v) for k, v in versions.items()},
                     {str(k): str(v) for k, v in binaries.items()}, every,
                     bool(settings.get("keep_stats", False)), str(data.get("created", "")),
                     str(data.get("host", "")),
                     [str(a) for a in command] if isinstance(command, list) else [])

    def all_runs(self) -> list[RunKey]:
        """Every run, seed-major: the first seed of every point, then the second, ... so that a
        sweep cut short holds about as many runs of each point."""
        d = self.definition
        return [RunKey(p, s) for s in d.seeds for p in range(len(d.points))]


# The directory and sweep.json.

def read_sweep(directory: Path, old_ok: bool = False) -> Optional[Sweep]:
    """sweep.json of a directory the tool made; refuses any other in one line. With old_ok,
    None for a sweep of the earlier format, which the tool may replace but not take on."""
    path = directory / "sweep.json"
    try:
        data = json.loads(read_text(path, SWEEP_FILE_LIMIT, regular=True))
    except FileNotFoundError:
        fail(USAGE_EXIT, f"{directory}: not a sweep's directory (no sweep.json)")
    except (OSError, ValueError, RecursionError) as e:
        reason = e.strerror if isinstance(e, OSError) and e.strerror else \
            "nested too deeply" if isinstance(e, RecursionError) else str(e)
        fail(USAGE_EXIT, f"{path}: not readable as the tool's sweep.json ({escaped(reason)}); "
                         f"nothing in {directory} is touched")
    if isinstance(data, dict) and set(data) == FORMAT_1_KEYS:
        if old_ok:
            return None
        fail(USAGE_EXIT, f"{directory}: a sweep of an earlier tools/sweep, whose runs this one "
                         "cannot take on (a new sweep there needs --fresh)")
    if not isinstance(data, dict) or data.get("made_by") != SIGNATURE:
        fail(USAGE_EXIT, f"{path} was not written by tools/sweep: nothing in {directory} "
                         "is touched")
    if data.get("format") != FORMAT:
        fail(USAGE_EXIT, f"{path}: format {escaped(repr(data.get('format')))}, this tool reads "
                         f"{FORMAT}")
    return Sweep.from_json(data, str(path))


def require_sweep(directory: Path) -> Sweep:
    sweep = read_sweep(directory)
    assert sweep is not None
    return sweep


def directory_state(directory: Path, fresh: bool = False) -> tuple[str, Optional[Sweep]]:
    """('new', None) for no directory or an empty one, ('ours', sweep) for a sweep of the tool,
    ('old', None) for one of its earlier format, or with `fresh` one whose sweep.json bears the
    tool's signature but is damaged; refuses anything else."""
    if not os.path.lexists(directory):
        return "new", None
    if not directory.is_dir():
        fail(USAGE_EXIT, f"{directory}: not a directory")
    entries = [e for e in os.listdir(directory) if e != ".lock"]
    if not entries:
        return "new", None
    if "sweep.json" not in entries:
        fail(USAGE_EXIT, f"{directory}: not empty and not a sweep's directory")
    try:
        sweep = read_sweep(directory, old_ok=True)
    except SweepError as e:
        if fresh and signed(directory):
            return "old", None
        if signed(directory):
            raise SweepError(e.code, f"{e}; --fresh replaces it") from None
        raise
    return ("ours", sweep) if sweep else ("old", None)


def signed(directory: Path) -> bool:
    """Whether sweep.json bears the tool's signature, however damaged the rest of it is."""
    try:
        head = read_text(directory / "sweep.json", SWEEP_FILE_LIMIT, regular=True)
    except UnicodeDecodeError as e:
        # A bad byte elsewhere in the file leaves the signature as it was.
        head = bytes(e.object).decode("utf-8", "replace")
    except OSError:
        return False
    return f'"made_by": "{SIGNATURE}"' in head


# What the tool writes, by place: only these are ever removed (--fresh, clean-up). A file of
# any other name is someone else's and stays, with the folder it is in.
OWN_FILES = {
    "": [r"sweep\.json", r"sweep\.csv", r"points\.csv", r"grid\.csv", r"jobs\.list",
         r"points\.list", r"seeds\.list", r"ro-crate-metadata\.json"],
    "points": [r"p[0-9]{4,}\.dat"],
    "runs": [r"p[0-9]{4,}(-s[0-9]+)?\.csv(\.tmp)?"],  # .tmp: the earlier format's
    "stats": [r"p[0-9]{4,}-s[0-9]+\.csv\.gz"],
    "work": [r"trace\.dat", r"p[0-9]{4,}-s[0-9]+\.(ckpt|wall|stats-[0-9]+\.csv)"],
    "logs": [r"p[0-9]{4,}-s[0-9]+\.err", r"joblog\.tsv", r"task-[0-9_]+\.log",
             r"merge-[0-9]+\.log"],
    "slurm": [r"task\.sh", r"merge\.sh", r"runs-[0-9]+\.list", r"jobs"],
}


def own(place: str, name: str) -> bool:
    return is_temporary_name(name) or any(re.fullmatch(p, name) for p in OWN_FILES[place])


def remove_own(directory: Path, places: Optional[list[str]] = None) -> None:
    """Removes what the tool wrote in the directory's places (all by default)."""
    for place in places or list(OWN_FILES):
        folder = directory / place
        try:
            names = os.listdir(folder)
        except (FileNotFoundError, NotADirectoryError):
            continue
        for name in names:
            path = folder / name
            if own(place, name) and not path.is_dir():
                path.unlink()
        if place:
            try:
                folder.rmdir()
            except OSError:
                pass  # someone else's files are in it


class Lock:
    """One tool at a time in a directory: the lock is held while it prepares and runs a sweep
    (with Slurm, while it submits)."""

    def __init__(self, directory: Path) -> None:
        self.path = directory / ".lock"
        self.file: IO[str] = open(self.path, "a+", encoding="utf-8")
        try:
            fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            if e.errno not in (errno.EAGAIN, errno.EACCES):
                raise
            self.file.seek(0)
            holder = escaped(self.file.read(200).strip()) or "another process"
            self.file.close()
            fail(USAGE_EXIT, f"{directory}: another sweep is running in it ({holder})")
        self.file.seek(0)
        self.file.truncate()
        self.file.write(f"pid {os.getpid()} on {socket.gethostname()}\n")
        self.file.flush()

    def __enter__(self) -> "Lock":
        return self

    def __exit__(self, kind: Optional[type[BaseException]], value: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.file.close()


@dataclass(frozen=True)
class RunPaths:
    row: Path
    checkpoint: Path
    wall: Path
    log: Path
    params: Path
    kept_stats: Path  # the run's statistics file, compressed, once it is done (--keep-stats)

    @staticmethod
    def of(directory: Path, point: int, seed: int) -> "RunPaths":
        name = run_name(point, seed)
        return RunPaths(directory / "runs" / f"{name}.csv", directory / "work" / f"{name}.ckpt",
                        directory / "work" / f"{name}.wall", directory / "logs" / f"{name}.err",
                        directory / "points" / f"{point_name(point)}.dat",
                        directory / "stats" / f"{name}.csv.gz")


def remove_if_there(path: Path) -> None:
    try:
        path.unlink()
    except FileNotFoundError:
        pass


def clean_up(directory: Path, sweep: Sweep) -> None:
    """Before runs start (no other tool in the directory): temporary files of runs that were cut
    off, and the checkpoints and logs of runs that are done. A run's file that is not a whole
    summary of it (damaged, edited, of another tool), or that has no kept series when the sweep
    keeps them, is removed, and the run runs again."""
    for place in ("", "runs", "work", "logs", "points", "stats"):
        folder = directory / place
        for name in os.listdir(folder) if folder.is_dir() else []:
            if is_temporary_name(name) and not (folder / name).is_dir():
                (folder / name).unlink()
    for point, seed in done_runs(directory, sweep):
        paths = RunPaths.of(directory, point, seed)
        if paths.row.is_dir():
            fail(USAGE_EXIT, f"{paths.row}: a directory where the row of {point_name(point)} "
                             f"seed {seed} goes (move it away and run the sweep again)")
        if run_row(directory, sweep, point, seed) is None or (
                sweep.keep_stats and not paths.kept_stats.is_file()):
            # Not a whole summary of this run (edited, or of another tool), or a run of before
            # --keep-stats without its series: it is run again.
            paths.row.unlink()
            continue
        for path in (paths.checkpoint, paths.wall, paths.log):
            remove_if_there(path)
        series.remove_segments(directory / "work", run_name(point, seed))


# The runs.

def done_runs(directory: Path, sweep: Sweep) -> list[RunKey]:
    try:
        names = set(os.listdir(directory / "runs"))
    except (FileNotFoundError, NotADirectoryError):
        return []
    return [r for r in sweep.all_runs() if f"{run_name(*r)}.csv" in names]


def write_point_files(directory: Path, sweep: Sweep) -> None:
    """One parameter file per point of a program that reads one."""
    d = sweep.definition
    (directory / "points").mkdir(exist_ok=True)
    for index, values in enumerate(d.points):
        if sweep.kinds[str(d.setting(index, PROGRAM))] != "colony":
            continue
        tokens = list(d.base)
        for name, value in zip(d.axes, values):
            if name in NAMES:
                tokens[NAMES.index(name)] = str(value)
        lines, at = [], 0
        for size in GROUPS:
            lines.append(" ".join(tokens[at: at + size]))
            at += size
        write_atomically(RunPaths.of(directory, index, 0).params, "\n".join(lines) + "\n")


def program_arguments(directory: Path, sweep: Sweep, point: int, seed: int,
                      resume: bool, stats: Optional[Path] = None) -> list[str]:
    d = sweep.definition
    label = str(d.setting(point, PROGRAM))
    paths = RunPaths.of(directory, point, seed)
    # A checkpoint only of a run cut short: one that reaches its ticks is done, and a disk too
    # full for its end-of-run state must not fail it.
    args = [d.programs[label], "--headless", "--ticks", str(d.ticks), "--summary",
            "--checkpoint-if-stopped", str(paths.checkpoint)]
    if sweep.checkpoint_every:
        args += ["--checkpoint-every", str(sweep.checkpoint_every)]
    if stats is not None:
        args += ["--stats", str(stats)]
    if resume:
        return args + ["--resume", str(paths.checkpoint)]
    args += ["--seed", str(seed)]
    if sweep.kinds[label] == "colony":
        args += ["--params", str(paths.params)]
    heap = d.setting(point, HEAP)
    if heap is not None:
        args += ["--heap-kib", str(heap)]
    return args


def parse_summary(text: str) -> Optional[Row]:
    """The one summary row of a program's output ('#' lines aside) as a dict; None when there
    is not exactly one row under a header of as many fields."""
    lines = [line for line in text.splitlines() if line and not line.startswith("#")]
    if len(lines) != 2:
        return None
    header, row = next(csv.reader([lines[0]])), next(csv.reader([lines[1]]))
    if len(header) != len(row):
        return None
    return dict(zip(header, row))


def summary_row(stdout: str, seed: int, ticks: int) -> Optional[Row]:
    """The summary row a run printed when it is the row of `seed` after `ticks` ticks."""
    values = parse_summary(stdout)
    if values is None or values.get("seed") != str(seed) or values.get("ticks") != str(ticks):
        return None
    return values


def only_checkpoint_lost(stderr: str) -> bool:
    """Whether the one output a run lost is its checkpoint (a periodic one, on a disk that
    filled): the run itself is whole, and the sweep deletes a finished run's checkpoint anyway."""
    complaints = [line for line in stderr.splitlines() if line.strip()]
    return bool(complaints) and all("cannot write the checkpoint" in line or
                                    line.startswith("colony") and "checkpoint" in line
                                    for line in complaints)


class Stop:
    """SIGTERM, SIGINT or SIGHUP: no more runs are started, and the runs under way end at the end
    of their tick with their checkpoints written. The signal may have reached them already (the
    whole process group: Slurm's time limit, preemption, `scancel --full`, GNU parallel), so it
    is passed on only to a run still going FORWARD_AFTER_S later, or started after it came."""

    def __init__(self) -> None:
        self.signal = 0
        self.at = 0.0
        self.lock = threading.Lock()
        self.live: dict[subprocess.Popen[bytes], bool] = {}  # process -> forwarded
        self.before = {s: signal.signal(s, self.request)
                       for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)}

    def restore(self) -> None:
        """The handlers of before, once no run is left to stop: a signal after that stops the
        tool itself (SIGINT: 130)."""
        for number, handler in self.before.items():
            signal.signal(number, handler)

    def request(self, number: int, frame: Optional[FrameType]) -> None:
        if not self.signal:
            self.signal, self.at = number, time.monotonic()

    def started(self, process: subprocess.Popen[bytes]) -> None:
        with self.lock:
            self.live[process] = False
            if self.signal:
                self.forward(process)

    def ended(self, process: subprocess.Popen[bytes]) -> None:
        with self.lock:
            self.live.pop(process, None)

    def forward(self, process: subprocess.Popen[bytes]) -> None:
        self.live[process] = True
        try:
            process.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass

    def forward_late(self) -> None:
        if not self.signal or time.monotonic() - self.at < FORWARD_AFTER_S:
            return
        with self.lock:
            for process, forwarded in list(self.live.items()):
                if not forwarded:
                    self.forward(process)


def run_notes(point: int, seed: int, wall_s: float, segments: int) -> str:
    """The tool's own line at the head of a run's file: where the run ran."""
    where = [f"host={socket.gethostname()}"]
    for variable, key in (("SLURM_ARRAY_JOB_ID", "slurm_job"), ("SLURM_JOB_ID", "slurm_job_id"),
                          ("SLURM_ARRAY_TASK_ID", "slurm_task")):
        value = os.environ.get(variable)
        if value and re.fullmatch(r"[0-9]+", value):
            where.append(f"{key}={value}")
    return (f"# sweep_run point={point} seed={seed} end=ticks wall_s={wall_s:.3f} "
            f"segments={segments} " + " ".join(where) + "\n")


def run_one(directory: Path, sweep: Sweep, point: int, seed: int, stop: Stop) -> str:
    """Runs one run to its end, going on from its checkpoint if it has one. 'kept' (it was done
    before), 'done', 'stopped' (a signal ended it; its checkpoint says where), or 'failed'."""
    paths = RunPaths.of(directory, point, seed)
    if paths.row.exists():
        return "kept"
    ticks = sweep.definition.ticks
    earlier_s, segments = 0.0, 1
    if paths.wall.exists():
        try:
            lines = read_text(paths.wall, 4096, regular=True).splitlines()
            earlier_s, segments = float(lines[0]), int(lines[1]) + 1
        except (OSError, ValueError, IndexError):
            pass
    resume = paths.checkpoint.exists()
    work, name = directory / "work", run_name(point, seed)
    if not resume:
        series.remove_segments(work, name)
    started_over = False
    while True:
        stats = series.next_segment(work, name) if sweep.keep_stats else None
        args = program_arguments(directory, sweep, point, seed, resume, stats)
        started = time.monotonic()
        process = subprocess.Popen(args, cwd=directory / "work", stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        stop.started(process)
        try:
            out, err = process.communicate()
        finally:
            stop.ended(process)
        wall_s = earlier_s + time.monotonic() - started
        code = process.returncode
        stdout = out.decode("utf-8", "replace")
        stderr = err.decode("utf-8", "replace")
        row = summary_row(stdout, seed, ticks)
        # A signal that comes after the last tick, while the outputs are written, still gives
        # the exit code of a stopped run, with the whole run's row; a run that could not write
        # only its periodic checkpoints is whole too (the checkpoint would be deleted now).
        whole = code == 0 or (row is not None and (
            code in INTERRUPT_EXITS or
            code == OUTPUT_LOST_EXIT and only_checkpoint_lost(stderr)))
        if whole:
            if row is None:
                return failed(paths, args, code, stderr + "tools/sweep: the run's summary is not "
                              f"one row of seed {seed} after {ticks} ticks:\n{stdout}")
            if sweep.keep_stats and not series.keep(work, name, paths.kept_stats, ticks):
                # A part killed outright lost rows it had not written out: the series is whole
                # only from the start.
                for path in (paths.checkpoint, paths.wall):
                    remove_if_there(path)
                series.remove_segments(work, name)
                if started_over:
                    return failed(paths, args, code, stderr + "tools/sweep: the run's "
                                  "statistics are not every tick once, run from its start\n")
                started_over, resume, earlier_s, segments = True, False, 0.0, 1
                continue
            head = provenance.lines(provenance.notes(
                "tools/sweep", ["run", str(directory), str(point), str(seed)], sweep))
            write_atomically(paths.row, run_notes(point, seed, wall_s, segments)
                             + "\n".join(head) + "\n" + stdout)
            for path in (paths.checkpoint, paths.wall, paths.log):
                remove_if_there(path)
            return "done"
        if code in INTERRUPT_EXITS or code < 0:
            if paths.checkpoint.exists():
                write_atomically(paths.wall, f"{wall_s:.3f}\n{segments}\n")
            return "stopped"
        if resume:
            # A checkpoint this build cannot go on from (another build's, damaged, already at the
            # last tick): the run starts over.
            failed(paths, args, code, stderr + "tools/sweep: the run starts over\n")
            for path in (paths.checkpoint, paths.wall):
                remove_if_there(path)
            series.remove_segments(work, name)
            resume, earlier_s, segments = False, 0.0, 1
            continue
        for path in (paths.checkpoint, paths.wall):
            remove_if_there(path)
        series.remove_segments(work, name)
        return failed(paths, args, code, stderr)


def failed(paths: RunPaths, args: list[str], code: int, stderr: str) -> str:
    paths.log.parent.mkdir(exist_ok=True)
    write_atomically(paths.log, " ".join(args) + f"\nexit {code}\n" + stderr)
    return "failed"


def run_many(directory: Path, sweep: Sweep, runs: list[RunKey],
             jobs: int) -> tuple[dict[str, int], int]:
    """The runs, `jobs` at once, in their order. Counts of run_one's answers, and the signal that
    stopped them (0 if none)."""
    stop = Stop()
    pending = list(runs)
    pending.reverse()
    counts = {"kept": 0, "done": 0, "stopped": 0, "failed": 0}
    lock = threading.Lock()
    errors: list[str] = []

    def worker() -> None:
        while True:
            with lock:
                if stop.signal or not pending:
                    return
                point, seed = pending.pop()
            try:
                result = run_one(directory, sweep, point, seed, stop)
            except Exception as e:  # one bad run must not take the others down
                result = "failed"
                errors.append(f"{point_name(point)} seed {seed}: {e}")
            with lock:
                counts[result] += 1

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(max(1, jobs))]
    try:
        for t in threads:
            t.start()
        while any(t.is_alive() for t in threads):
            for t in threads:
                t.join(timeout=0.1)
            stop.forward_late()
    finally:
        stop.restore()
    for e in errors:
        print(f"sweep: {e}", file=sys.stderr)
    return counts, stop.signal


# The table.

def read_run(path: Path, point: Optional[int] = None) -> Optional[Row]:
    """The summary row of a run's file (a dict) with the tool's own notes (end, wall_s, host,
    Slurm ids) where the program did not give them; None when the file is not such a summary
    (a damaged byte, a directory or a FIFO in its place, another file), or, with `point`, when
    the tool's own line says it is the run of another point."""
    try:
        text = read_text(path, 1 << 20, regular=True)
    except (OSError, UnicodeDecodeError):
        return None
    own_notes: dict[str, str] = {}
    for line in text.splitlines():
        if line.startswith("# sweep_run "):
            own_notes = dict(item.split("=", 1) for item in line[len("# sweep_run "):].split()
                             if "=" in item)
    values = parse_summary(text)
    if values is None or "seed" not in values or "ticks" not in values:
        return None
    # The program's row names its seed, not its point: a file of the same seed's run of
    # another point (copied, renamed) would be merged as this one's.
    if point is not None and own_notes.get("point", str(point)) != str(point):
        return None
    for column in ("end", "wall_s"):
        if column not in values and column in own_notes:
            values[column] = own_notes[column]
    return values


def run_place(path: Path) -> Row:
    """Where a run ran, from its file's own line: host and Slurm ids."""
    try:
        text = read_text(path, 1 << 20, regular=True)
    except (OSError, UnicodeDecodeError):
        return {}
    for line in text.splitlines():
        if line.startswith("# sweep_run "):
            notes = dict(item.split("=", 1) for item in line[len("# sweep_run "):].split()
                         if "=" in item)
            return {k: v for k, v in notes.items() if k in PLACE_COLUMNS}
    return {}


PLACE_COLUMNS = ("host", "slurm_job", "slurm_task")


def run_row(directory: Path, sweep: Sweep, point: int, seed: int) -> Optional[Row]:
    """The row of a run's file when it is the summary of that run after the sweep's ticks."""
    values = read_run(RunPaths.of(directory, point, seed).row, point)
    if values is None or values["seed"] != str(seed) or \
            values["ticks"] != str(sweep.definition.ticks):
        return None
    return values


def collect(directory: Path, sweep: Sweep
            ) -> tuple[dict[RunKey, Row], list[RunKey], list[RunKey]]:
    """(rows by run, missing runs, runs whose files are not whole summaries)."""
    rows: dict[RunKey, Row] = {}
    damaged: list[RunKey] = []
    for key in done_runs(directory, sweep):
        values = run_row(directory, sweep, *key)
        if values is None:
            damaged.append(key)
        else:
            rows[key] = values
    missing = [r for r in sweep.all_runs() if r not in rows]
    return rows, missing, damaged


def merge(directory: Path, sweep: Sweep,
          head: Optional[list[str]] = None) -> tuple[Optional[Path], int, list[RunKey]]:
    """DIR/sweep.csv from the runs that are done, by point and seed, after the '#' lines
    `head`; the missing runs are said on stderr. Returns (the table's path or None, done,
    missing)."""
    d = sweep.definition
    rows, missing, damaged = collect(directory, sweep)
    for point, seed in damaged:
        print(f"sweep: {run_name(point, seed)}.csv is not a summary of seed {seed} after "
              f"{d.ticks} ticks; not merged", file=sys.stderr)
    path = directory / "sweep.csv"
    if not rows:
        remove_if_there(path)
        return None, 0, missing
    columns: list[str] = []
    for key in sorted(rows):
        columns += [c for c in rows[key] if c not in columns]
    places = {key: run_place(RunPaths.of(directory, *key).row) for key in rows}
    extra = [c for c in PLACE_COLUMNS if c not in columns and any(c in p for p in places.values())]
    table = io.StringIO()
    for line in head or []:
        table.write(line + "\n")
    out = csv.writer(table, lineterminator="\n")
    out.writerow(["point"] + d.axes + columns + extra)
    for key in sorted(rows):
        values = rows[key]
        out.writerow([key.point] + d.points[key.point] + [values.get(c, "") for c in columns]
                     + [places[key].get(c, "") for c in extra])
    write_atomically(path, table.getvalue())
    return path, len(rows), missing


def now() -> str:
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
