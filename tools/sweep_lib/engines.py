"""The engines that run a sweep's runs: GNU parallel (this machine or several over ssh) and a
Slurm job array. Both run each run through the tool itself (`tools/sweep run` one run a job,
`tools/sweep task` a share of the runs a task), which writes its row, its checkpoint or its log,
so that any way a sweep ends leaves the directory in a state the next one goes on from."""

from __future__ import annotations

import ctypes
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from types import FrameType
from typing import Any, Optional

from . import runs
from .common import FAILED_EXIT, UNAVAILABLE_EXIT, fail, read_text, write_atomically
from .runs import RunKey, Sweep

PYTHON = "/usr/bin/python3"
TOOL = Path(__file__).resolve().parent.parent / "sweep"
# Array tasks a submission has at most (Slurm's default MaxArraySize is 1001).
MAX_TASKS = 1000
# parallel's way of ending a job: one SIGTERM (the run checkpoints at the end of its tick), and
# SIGKILL only if it is still there much later.
TERM_SEQUENCE = "TERM,60000,KILL,25"


def die_with_parent() -> None:
    """In the child before exec: a SIGTERM when the tool ends, however it ends (even SIGKILL),
    so that an engine in a session of its own does not run on unattended."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Forwarder:
    """The tool's SIGINT, SIGTERM and SIGHUP, passed on once as SIGTERM to the engine, which
    lives in a session of its own so that a terminal's Ctrl-C reaches the tool alone."""

    def __init__(self) -> None:
        self.process: Optional[subprocess.Popen[bytes]] = None
        self.signal = 0
        self.before = {s: signal.signal(s, self.take)
                       for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}

    def restore(self) -> None:
        for number, handler in self.before.items():
            signal.signal(number, handler)

    def take(self, number: int, frame: Optional[FrameType]) -> None:
        if self.signal:
            return
        self.signal = number
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)

    def start(self, args: list[str], **kwargs: Any) -> subprocess.Popen[bytes]:
        self.process = subprocess.Popen(args, start_new_session=True,
                                        preexec_fn=die_with_parent, **kwargs)
        if self.signal:
            self.process.send_signal(signal.SIGTERM)
        return self.process


def run_parallel(directory: Path, sweep: Sweep, todo: list[RunKey], jobs: Optional[int],
                 sshloginfile: Optional[str]) -> int:
    """Every run of `todo` as one job of GNU parallel; the signal that stopped them, or 0."""
    if shutil.which("parallel") is None:
        fail(UNAVAILABLE_EXIT, "GNU parallel is not installed (tools/setup.sh installs it)")
    # Every path reaches the job as a value of the job list, which parallel quotes and never
    # reads for replacement strings ({}, {1}, ...), whatever the directory's name. (parallel
    # quotes nothing in a command that starts with a replacement string.)
    listing = directory / "jobs.list"
    write_atomically(listing, "".join(f"{TOOL}\t{directory}\t{p}\t{s}\n" for p, s in todo))
    args = ["parallel", "--will-cite", "--halt", "never", "--colsep", "\t",
            "--termseq", TERM_SEQUENCE, "--joblog", str(directory / "logs" / "joblog.tsv")]
    if jobs is not None:
        args += ["--jobs", str(jobs)]
    if sshloginfile is not None:
        args += ["--sshloginfile", os.path.abspath(sshloginfile)]
    if sys.stderr.isatty():
        args += ["--bar"]
    args += [f"{PYTHON} {{1}} run {{2}} {{3}} {{4}}", "::::", str(listing)]
    forwarder = Forwarder()
    try:
        forwarder.start(args).wait()
    finally:
        forwarder.restore()
    listing.unlink()
    return forwarder.signal


TASK_SCRIPT = """#!/bin/bash
# One task of the sweep's job array: every TASKS-th run of the list from its index, JOBS at
# once. A requeued task keeps the runs that are done and goes on from the checkpoints.
exec {python} {tool} task {dir} "$@"
"""


def squeue(ids: list[str]) -> Optional[list[str]]:
    """The ids of `ids` still in the queue; None when squeue cannot say."""
    try:
        said = subprocess.run(["squeue", "-h", "-j", ",".join(ids), "-o", "%i"],
                              capture_output=True, text=True)
    except FileNotFoundError:
        return None
    if said.returncode != 0:
        return [] if "Invalid job id" in said.stderr else None
    return sorted({line.split("_")[0] for line in said.stdout.split()})


def queued_jobs(directory: Path) -> list[str]:
    """The sweep's earlier job arrays that are still queued or running."""
    path = directory / "slurm" / "jobs"
    if not path.exists():
        return []
    try:
        ids = [line.strip() for line in read_text(path, 1 << 20, regular=True).splitlines()
               if line.strip()]
    except (OSError, UnicodeDecodeError):
        return []
    return (squeue(ids) or []) if ids else []


def sbatch(args: list[str]) -> str:
    try:
        result = subprocess.run(["sbatch", "--parsable"] + args, capture_output=True, text=True)
    except FileNotFoundError:
        fail(UNAVAILABLE_EXIT, "sbatch is not installed (tools/setup.sh installs slurm-wlm)")
    if result.returncode != 0:
        fail(FAILED_EXIT, "sbatch: " + (result.stderr.strip().splitlines() or ["failed"])[-1])
    return result.stdout.strip().split(";")[0]


def slurm_pattern(path: Path) -> str:
    # sbatch reads '%' in a file name as the start of a pattern.
    return str(path).replace("%", "%%")


def submit_slurm(directory: Path, todo: list[RunKey], jobs: Optional[int],
                 tasks: Optional[int], partition: Optional[str],
                 extra: Optional[list[str]]) -> str:
    """The runs of `todo` as one job array; its id."""
    if shutil.which("sbatch") is None:
        fail(UNAVAILABLE_EXIT, "sbatch is not installed (tools/setup.sh installs slurm-wlm)")
    q = shlex.quote
    jobs = jobs or 1
    points_left = len({p for p, _ in todo})
    count = min(tasks or min(points_left, MAX_TASKS), len(todo), MAX_TASKS)
    (directory / "slurm").mkdir(exist_ok=True)
    listing = directory / "slurm" / f"runs-{time.time_ns()}.list"
    write_atomically(listing, "".join(f"{p} {s}\n" for p, s in todo))
    task = directory / "slurm" / "task.sh"
    write_atomically(task, TASK_SCRIPT.format(python=PYTHON, tool=q(str(TOOL)),
                                              dir=q(str(directory))))
    task.chmod(0o755)
    common: list[str] = []
    if partition:
        common += ["--partition", partition]
    common += extra or []
    array = sbatch(common + [
        "--job-name", "sweep", f"--array=0-{count - 1}", "--ntasks=1",
        f"--cpus-per-task={jobs}", "--requeue", "--open-mode=append",
        "--output", os.path.join(slurm_pattern(directory / "logs"), "task-%A_%a.log"),
        str(task), listing.name, str(count), str(jobs)])
    with open(directory / "slurm" / "jobs", "a", encoding="utf-8") as f:
        f.write(array + "\n")
    return array


def wait_slurm(array: str) -> int:
    """Until the array has left the queue, which needs no accounting database."""
    forwarder = Forwarder()
    try:
        while not forwarder.signal:
            left = squeue([array])
            if left is None:
                fail(FAILED_EXIT, f"squeue cannot say whether job {array} is done")
            if not left:
                return 0
            time.sleep(0.5)
        return forwarder.signal
    finally:
        forwarder.restore()


def run_task(directory: Path, listing: str, tasks: int, jobs: int) -> int:
    """One array task: its share of the list (every `tasks`-th run from its index), `jobs` at
    once; the table when this task finds the sweep done. Its exit code."""
    sweep = runs.require_sweep(directory)
    index = int(os.environ.get("SLURM_ARRAY_TASK_ID", "0"))
    text = read_text(directory / "slurm" / os.path.basename(listing), regular=True)
    todo = [RunKey(*(int(v) for v in line.split())) for line in text.splitlines()
            if line.strip()]
    mine = todo[index::tasks]
    counts, stopped = runs.run_many(directory, sweep, mine, jobs)
    print(f"sweep task {index}: {len(mine)} runs: {counts['done']} done, {counts['kept']} done "
          f"before, {counts['stopped']} stopped, {counts['failed']} failed", file=sys.stderr)
    # Every task that finds every run done writes the same table, so none can overwrite the
    # full table with less.
    if len(runs.done_runs(directory, sweep)) == len(sweep.all_runs()):
        from .crate import write_crate
        from .provenance import table_head
        runs.merge(directory, sweep, table_head(directory, sweep, "merge"))
        write_crate(directory, sweep)
    if stopped:
        return 128 + stopped
    return FAILED_EXIT if counts["failed"] else 0
