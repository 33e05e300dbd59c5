"""A sweep's directory and its runs: what sweep.json says, which runs are done, running the rest
(each as one program process that checkpoints when it is stopped), and merging the table.

DIR/sweep.json     the sweep's definition, with the tool's signature
DIR/points.csv     the points, after '#' lines naming the design
DIR/points/        pNNNN.dat, the parameter file of each point (programs that read one)
DIR/runs/          pNNNN-sSEED.csv, the summary of each run that is done; nothing else is ever
                   written there under a name the merge reads, so a run cut off is never merged
DIR/work/          the runs' working directory: their checkpoints (pNNNN-sSEED.ckpt) while
                   they are not done, and the programs' own temporary files
DIR/logs/          pNNNN-sSEED.err, the stderr of each run that failed; the engines' logs
DIR/sweep.csv      the merged table
"""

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

from .common import (Fail, USAGE_EXIT, NAMES, GROUPS, HEAP, PROGRAM,
                     IsTemporaryName, WriteAtomically)

SIGNATURE = "tools/sweep of the colony simulators"
FORMAT = 2
# What the tool of format 1 wrote in sweep.json, and nothing else: such a directory is the
# tool's own, but its runs cannot be taken on.
FORMAT_1_KEYS = {"dir", "program", "ticks", "heap_kib", "names", "points", "seeds", "engine"}
# A run that got the signal ends within its tick and the writing of its outputs; one still
# going this long after it came did not get it (the signal reached this process alone).
FORWARD_AFTER_S = 5.0
INTERRUPT_EXITS = (128 + signal.SIGINT, 128 + signal.SIGTERM)

RUN_FILE = re.compile(r"p([0-9]{4,})-s([0-9]+)\.csv")


def PointName(index):
    return f"p{index:04d}"


def RunName(point, seed):
    return f"{PointName(point)}-s{seed}"


def Describe(runs, limit=5):
    listed = ", ".join(f"{PointName(p)} seed {s}" for p, s in runs[:limit])
    return listed + (f" and {len(runs) - limit} more" if len(runs) > limit else "")


# The directory and sweep.json.

def ReadSweep(directory, old_ok=False):
    """sweep.json of a directory the tool made; refuses any other. With old_ok, None for a
    sweep of the earlier format, which the tool may replace but not take on."""
    path = os.path.join(directory, "sweep.json")
    try:
        with open(path, encoding="utf-8") as f:
            sweep = json.load(f)
    except FileNotFoundError:
        Fail(USAGE_EXIT, f"{directory}: not a sweep's directory (no sweep.json)")
    except (OSError, ValueError) as e:
        Fail(USAGE_EXIT, f"{path}: not readable as the tool's sweep.json ({e}); nothing in "
                         f"{directory} is touched")
    if isinstance(sweep, dict) and set(sweep) == FORMAT_1_KEYS:
        if old_ok:
            return None
        Fail(USAGE_EXIT, f"{directory}: a sweep of an earlier tools/sweep, whose runs this one "
                         "cannot take on (a new sweep there needs --fresh)")
    if not isinstance(sweep, dict) or sweep.get("made_by") != SIGNATURE:
        Fail(USAGE_EXIT, f"{path} was not written by tools/sweep: nothing in {directory} "
                         "is touched")
    if sweep.get("format") != FORMAT:
        Fail(USAGE_EXIT, f"{path}: format {sweep.get('format')!r}, this tool reads {FORMAT}")
    return sweep


def State(directory):
    """('new', None) for no directory or an empty one, ('ours', sweep) for a sweep of the tool,
    ('old', None) for one of its earlier format; refuses anything else."""
    if not os.path.lexists(directory):
        return "new", None
    if not os.path.isdir(directory):
        Fail(USAGE_EXIT, f"{directory}: not a directory")
    entries = [e for e in os.listdir(directory) if e != ".lock"]
    if not entries:
        return "new", None
    if "sweep.json" not in entries:
        Fail(USAGE_EXIT, f"{directory}: not empty and not a sweep's directory")
    sweep = ReadSweep(directory, old_ok=True)
    return ("ours", sweep) if sweep else ("old", None)


# What the tool writes, by place: only these are ever removed (--fresh, clean-up). A file of
# any other name is someone else's and stays, with the folder it is in.
OWN_FILES = {
    "": [r"sweep\.json", r"sweep\.csv", r"points\.csv", r"grid\.csv", r"jobs\.list",
         r"points\.list", r"seeds\.list"],
    "points": [r"p[0-9]{4,}\.dat"],
    "runs": [r"p[0-9]{4,}(-s[0-9]+)?\.csv(\.tmp)?"],  # .tmp: the earlier format's
    "work": [r"trace\.dat", r"p[0-9]{4,}-s[0-9]+\.(ckpt|wall)"],
    "logs": [r"p[0-9]{4,}-s[0-9]+\.err", r"joblog\.tsv", r"task-[0-9_]+\.log",
             r"merge-[0-9]+\.log"],
    "slurm": [r"task\.sh", r"merge\.sh", r"runs-[0-9]+\.list", r"jobs"],
}


def Own(place, name):
    return IsTemporaryName(name) or any(re.fullmatch(p, name) for p in OWN_FILES[place])


def RemoveOwn(directory, places=None):
    """Removes what the tool wrote in the directory's places (all by default)."""
    for place in places or OWN_FILES:
        folder = os.path.join(directory, place)
        try:
            names = os.listdir(folder)
        except FileNotFoundError:
            continue
        for name in names:
            path = os.path.join(folder, name)
            if Own(place, name) and not os.path.isdir(path):
                os.remove(path)
        if place:
            try:
                os.rmdir(folder)
            except OSError:
                pass  # someone else's files are in it


class Lock:
    """One tool at a time in a directory: the lock is held while it prepares and runs a sweep
    (with Slurm, while it submits)."""

    def __init__(self, directory):
        self.path = os.path.join(directory, ".lock")
        self.file = open(self.path, "a+", encoding="utf-8")
        try:
            fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            if e.errno not in (errno.EAGAIN, errno.EACCES):
                raise
            self.file.seek(0)
            holder = self.file.read().strip() or "another process"
            self.file.close()
            Fail(USAGE_EXIT, f"{directory}: another sweep is running in it ({holder})")
        self.file.seek(0)
        self.file.truncate()
        self.file.write(f"pid {os.getpid()} on {socket.gethostname()}\n")
        self.file.flush()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.file.close()


def CleanUp(directory, sweep):
    """Before runs start (no other tool in the directory): temporary files of runs that were cut
    off, and the checkpoints and logs of runs that are done."""
    for place in ("", "runs", "work", "logs", "points"):
        folder = os.path.join(directory, place)
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            if IsTemporaryName(name):
                os.remove(os.path.join(folder, name))
    for point, seed in DoneRuns(directory, sweep):
        paths = Paths(directory, point, seed)
        if RunRow(directory, sweep, point, seed) is None:
            # Not a whole summary of this run (edited, or of another tool): it is run again.
            os.remove(paths["row"])
            continue
        for path in (paths[k] for k in ("checkpoint", "wall", "log")):
            if os.path.exists(path):
                os.remove(path)


# The runs.

def Paths(directory, point, seed):
    name = RunName(point, seed)
    return {"row": os.path.join(directory, "runs", name + ".csv"),
            "checkpoint": os.path.join(directory, "work", name + ".ckpt"),
            "wall": os.path.join(directory, "work", name + ".wall"),
            "log": os.path.join(directory, "logs", name + ".err"),
            "params": os.path.join(directory, "points", PointName(point) + ".dat")}


def AllRuns(sweep):
    """Every run, seed-major: the first seed of every point, then the second, ... so that a sweep
    cut short holds about as many runs of each point."""
    d = sweep["definition"]
    return [(p, s) for s in d["seeds"] for p in range(len(d["points"]))]


def DoneRuns(directory, sweep):
    try:
        names = set(os.listdir(os.path.join(directory, "runs")))
    except FileNotFoundError:
        return []
    return [r for r in AllRuns(sweep) if f"{RunName(*r)}.csv" in names]


def PointSetting(sweep, point, axis):
    d = sweep["definition"]
    if axis in d["axes"]:
        return d["points"][point][d["axes"].index(axis)]
    return d["fixed"][axis]


def WritePointFiles(directory, sweep):
    """One parameter file per point of a program that reads one."""
    d = sweep["definition"]
    os.makedirs(os.path.join(directory, "points"), exist_ok=True)
    for index, values in enumerate(d["points"]):
        if sweep["kinds"][PointSetting(sweep, index, PROGRAM)] != "colony":
            continue
        tokens = list(d["base"])
        for name, value in zip(d["axes"], values):
            if name in NAMES:
                tokens[NAMES.index(name)] = str(value)
        lines, at = [], 0
        for size in GROUPS:
            lines.append(" ".join(tokens[at : at + size]))
            at += size
        WriteAtomically(Paths(directory, index, 0)["params"], "\n".join(lines) + "\n")


def ProgramArguments(directory, sweep, point, seed, resume):
    d = sweep["definition"]
    label = PointSetting(sweep, point, PROGRAM)
    paths = Paths(directory, point, seed)
    args = [d["programs"][label], "--headless", "--ticks", str(d["ticks"]), "--summary",
            "--checkpoint", paths["checkpoint"]]
    if sweep["settings"].get("checkpoint_every"):
        args += ["--checkpoint-every", str(sweep["settings"]["checkpoint_every"])]
    if resume:
        return args + ["--resume", paths["checkpoint"]]
    args += ["--seed", str(seed)]
    if sweep["kinds"][label] == "colony":
        args += ["--params", paths["params"]]
    heap = PointSetting(sweep, point, HEAP)
    if heap is not None:
        args += ["--heap-kib", str(heap)]
    return args


def SummaryRow(stdout, seed, ticks):
    """The one summary row a run printed (its '#' lines aside), as a dict; None when it is not
    the row of `seed` after `ticks` ticks."""
    lines = [l for l in stdout.splitlines() if l and not l.startswith("#")]
    if len(lines) != 2:
        return None
    header, row = next(csv.reader([lines[0]])), next(csv.reader([lines[1]]))
    if len(header) != len(row):
        return None
    values = dict(zip(header, row))
    if values.get("seed") != str(seed) or values.get("ticks") != str(ticks):
        return None
    return values


class Stop:
    """SIGTERM, SIGINT or SIGHUP: no more runs are started, and the runs under way end at the end
    of their tick with their checkpoints written. The signal may have reached them already (the
    whole process group: Slurm's time limit, preemption, `scancel --full`, GNU parallel), so it
    is passed on only to a run still going FORWARD_AFTER_S later, or started after it came."""

    def __init__(self):
        self.signal = 0
        self.at = None
        self.lock = threading.Lock()
        self.live = {}  # Popen -> forwarded
        for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(s, self.Request)

    def Request(self, number, frame):
        if not self.signal:
            self.signal, self.at = number, time.monotonic()

    def Started(self, process):
        with self.lock:
            self.live[process] = False
            if self.signal:
                self.Forward(process)

    def Ended(self, process):
        with self.lock:
            self.live.pop(process, None)

    def Forward(self, process):
        self.live[process] = True
        try:
            process.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass

    def ForwardLate(self):
        if not self.signal or time.monotonic() - self.at < FORWARD_AFTER_S:
            return
        with self.lock:
            for process, forwarded in list(self.live.items()):
                if not forwarded:
                    self.Forward(process)


def RunOne(directory, sweep, point, seed, stop):
    """Runs one run to its end, going on from its checkpoint if it has one. 'kept' (it was done
    before), 'done', 'stopped' (a signal ended it; its checkpoint says where), or 'failed'."""
    paths = Paths(directory, point, seed)
    if os.path.exists(paths["row"]):
        return "kept"
    ticks = sweep["definition"]["ticks"]
    earlier_s, segments = 0.0, 1
    if os.path.exists(paths["wall"]):
        try:
            with open(paths["wall"], encoding="utf-8") as f:
                earlier_s, segments = float(f.readline()), int(f.readline()) + 1
        except (OSError, ValueError):
            pass
    resume = os.path.exists(paths["checkpoint"])
    while True:
        args = ProgramArguments(directory, sweep, point, seed, resume)
        started = time.monotonic()
        process = subprocess.Popen(args, cwd=os.path.join(directory, "work"),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        stop.Started(process)
        try:
            out, err = process.communicate()
        finally:
            stop.Ended(process)
        wall_s = earlier_s + time.monotonic() - started
        code = process.returncode
        stdout = out.decode("utf-8", "replace")
        stderr = err.decode("utf-8", "replace")
        row = SummaryRow(stdout, seed, ticks)
        # A signal that comes after the last tick, while the outputs are written, still gives
        # the exit code of a stopped run, with the whole run's row.
        if code == 0 or (code in INTERRUPT_EXITS and row is not None):
            if row is None:
                return Failed(paths, args, code, stderr + "tools/sweep: the run's summary is not "
                              f"one row of seed {seed} after {ticks} ticks:\n{stdout}")
            WriteAtomically(paths["row"], f"# sweep_run point={point} seed={seed} end=ticks "
                                          f"wall_s={wall_s:.3f} segments={segments}\n" + stdout)
            for k in ("checkpoint", "wall", "log"):
                if os.path.exists(paths[k]):
                    os.remove(paths[k])
            return "done"
        if code in INTERRUPT_EXITS or code < 0:
            if os.path.exists(paths["checkpoint"]):
                WriteAtomically(paths["wall"], f"{wall_s:.3f}\n{segments}\n")
            return "stopped"
        if resume:
            # A checkpoint this build cannot go on from (another build's, damaged, already at the
            # last tick): the run starts over.
            Failed(paths, args, code, stderr + "tools/sweep: the run starts over\n")
            for k in ("checkpoint", "wall"):
                if os.path.exists(paths[k]):
                    os.remove(paths[k])
            resume, earlier_s, segments = False, 0.0, 1
            continue
        for k in ("checkpoint", "wall"):
            if os.path.exists(paths[k]):
                os.remove(paths[k])
        return Failed(paths, args, code, stderr)


def Failed(paths, args, code, stderr):
    os.makedirs(os.path.dirname(paths["log"]), exist_ok=True)
    WriteAtomically(paths["log"], " ".join(args) + f"\nexit {code}\n" + stderr)
    return "failed"


def RunMany(directory, sweep, runs, jobs):
    """The runs, `jobs` at once, in their order. Counts of RunOne's answers, and the signal that
    stopped them (0 if none)."""
    stop = Stop()
    pending = list(runs)
    pending.reverse()
    counts = {"kept": 0, "done": 0, "stopped": 0, "failed": 0}
    lock = threading.Lock()
    errors = []

    def Worker():
        while True:
            with lock:
                if stop.signal or not pending:
                    return
                point, seed = pending.pop()
            try:
                result = RunOne(directory, sweep, point, seed, stop)
            except Exception as e:  # one bad run must not take the others down
                result = "failed"
                errors.append(f"{PointName(point)} seed {seed}: {e}")
            with lock:
                counts[result] += 1

    threads = [threading.Thread(target=Worker, daemon=True) for _ in range(max(1, jobs))]
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        for t in threads:
            t.join(timeout=0.1)
        stop.ForwardLate()
    for e in errors:
        print(f"sweep: {e}", file=sys.stderr)
    return counts, stop.signal


# The table.

def ReadRun(path):
    """The summary row of a run's file (a dict) with the tool's own end and wall_s where the
    program did not give them; None when the file is not such a summary."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
    except OSError:
        return None
    own = {}
    lines = []
    for line in text.splitlines():
        if line.startswith("# sweep_run "):
            own = dict(item.split("=", 1) for item in line[len("# sweep_run "):].split()
                       if "=" in item)
        elif line and not line.startswith("#"):
            lines.append(line)
    if len(lines) != 2:
        return None
    header, row = next(csv.reader([lines[0]])), next(csv.reader([lines[1]]))
    if len(header) != len(row) or "seed" not in header or "ticks" not in header:
        return None
    values = dict(zip(header, row))
    for column in ("end", "wall_s"):
        if column not in values and column in own:
            values[column] = own[column]
    return values


def RunRow(directory, sweep, point, seed):
    """The row of a run's file when it is the summary of that run after the sweep's ticks."""
    values = ReadRun(Paths(directory, point, seed)["row"])
    if values is None or values["seed"] != str(seed) or \
            values["ticks"] != str(sweep["definition"]["ticks"]):
        return None
    return values


def Collect(directory, sweep):
    """(rows by run, missing runs, runs whose files are not whole summaries)."""
    rows, damaged = {}, []
    for point, seed in DoneRuns(directory, sweep):
        values = RunRow(directory, sweep, point, seed)
        if values is None:
            damaged.append((point, seed))
        else:
            rows[(point, seed)] = values
    missing = [r for r in AllRuns(sweep) if r not in rows]
    return rows, missing, damaged


def Merge(directory, sweep=None):
    """DIR/sweep.csv from the runs that are done, by point and seed; the missing runs are said
    on stderr. Returns (the table's path or None, done, missing)."""
    if sweep is None:
        sweep = ReadSweep(directory)
    d = sweep["definition"]
    rows, missing, damaged = Collect(directory, sweep)
    for point, seed in damaged:
        print(f"sweep: {RunName(point, seed)}.csv is not a summary of seed {seed} after "
              f"{d['ticks']} ticks; not merged", file=sys.stderr)
    path = os.path.join(directory, "sweep.csv")
    if not rows:
        if os.path.exists(path):
            os.remove(path)
        return None, 0, missing
    columns = []
    for key in sorted(rows):
        columns += [c for c in rows[key] if c not in columns]
    table = io.StringIO()
    out = csv.writer(table, lineterminator="\n")
    out.writerow(["point"] + d["axes"] + columns)
    for point, seed in sorted(rows):
        values = rows[(point, seed)]
        out.writerow([point] + d["points"][point] + [values.get(c, "") for c in columns])
    WriteAtomically(path, table.getvalue())
    return path, len(rows), missing


def Now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
