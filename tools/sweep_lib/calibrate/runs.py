"""One run of a candidate, where its result is kept, and the engines that run a batch of them.

A run's result is its normalised errors (`d:COLUMN`), pattern values (`q:OUTPUT`) and, for a
judge that compares series, its error series (`r:COLUMN`, numbers apart by spaces), or its
failure with the reason; it is written whole or not at all (DIR/runs/rNNNN/cNNNNNN-sSEED.txt),
so a search cut off anywhere finds every run it had finished and none half-done. This module
needs only the standard library: it is what each job of GNU parallel or Slurm imports."""

from __future__ import annotations

import json
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import FIRST_EXCEPTION, ThreadPoolExecutor, wait
from dataclasses import dataclass, field
from pathlib import Path
from typing import IO, Dict, List, Mapping, Optional, Protocol, Sequence, Tuple

from ..common import write_atomically
from ..engines import MAX_TASKS, Forwarder
from .distance import Distance
from .errors import CalibrationError, UNAVAILABLE_EXIT
from .outputs import MissingOutput, Quantity
from .simulator import RunFailed, RunInterrupted, Simulator

PYTHON = "/usr/bin/python3"
TOOL = Path(__file__).resolve().parent.parent.parent / "sweep"


@dataclass(frozen=True)
class Job:
    round: int
    candidate: int
    seed: int
    params: Tuple[Tuple[str, float], ...]


@dataclass(frozen=True)
class RunResult:
    ok: bool
    values: Dict[str, float] = field(default_factory=dict)
    reason: str = ""
    # Ended by a signal that stops work: never written, the run runs again.
    interrupted: bool = False
    # The error series of each fitted column (under the series judge), by column.
    series: Dict[str, Tuple[float, ...]] = field(default_factory=dict)

    def text(self) -> str:
        if not self.ok:
            return "status,failed\nreason," + " ".join(self.reason.split()) + "\n"
        return ("status,ok\n" + "".join(f"{k},{v!r}\n" for k, v in self.values.items())
                + "".join(f"r:{k},{' '.join(repr(x) for x in v)}\n"
                          for k, v in self.series.items()))

    @staticmethod
    def parse(text: str) -> Optional["RunResult"]:
        lines = text.splitlines()
        if not lines or not text.endswith("\n"):
            return None
        pairs = [line.split(",", 1) for line in lines]
        if any(len(p) != 2 for p in pairs):
            return None
        if pairs[0] == ["status", "failed"]:
            return RunResult(False, reason=pairs[1][1] if len(pairs) > 1 else "")
        if pairs[0] != ["status", "ok"]:
            return None
        try:
            return RunResult(True, {k: float(v) for k, v in pairs[1:] if not k.startswith("r:")},
                             series={k[2:]: tuple(float(x) for x in v.split())
                                     for k, v in pairs[1:] if k.startswith("r:")})
        except ValueError:
            return None


@dataclass(frozen=True)
class Evaluation:
    """What a run is judged by: the simulator, the distance to the target and the patterns."""

    simulator: Simulator
    distance: Optional[Distance]
    patterns: Tuple[Quantity, ...] = ()
    judge: str = "runs"

    def run(self, job: Job, work: Path) -> RunResult:
        series: Dict[str, Tuple[float, ...]] = {}
        try:
            output = self.simulator.run(dict(job.params), job.seed, work)
            values: Dict[str, float] = {}
            if self.distance is not None:
                for name, d in zip(self.distance.names, self.distance.of(output)):
                    values[f"d:{name}"] = d
                if self.judge == "series":
                    series = self.distance.residuals(output)
            for q in self.patterns:
                values[f"q:{q.text}"] = q.of(output)
        except RunInterrupted as e:
            return RunResult(False, reason=str(e), interrupted=True)
        except (RunFailed, MissingOutput) as e:
            return RunResult(False, reason=str(e))
        return RunResult(True, values, series=series)


class Store(Protocol):
    def get(self, job: Job) -> Optional[RunResult]: ...

    def put(self, job: Job, result: RunResult) -> None: ...


class MemoryStore:
    """Results of a search run from Python without a directory (nothing to resume)."""

    def __init__(self) -> None:
        self.results: Dict[Tuple[int, int, int], RunResult] = {}

    def get(self, job: Job) -> Optional[RunResult]:
        return self.results.get((job.round, job.candidate, job.seed))

    def put(self, job: Job, result: RunResult) -> None:
        self.results[(job.round, job.candidate, job.seed)] = result


class DirectoryStore:
    def __init__(self, directory: Path) -> None:
        self.directory = directory

    def path(self, job: Job) -> Path:
        return (self.directory / "runs" / f"r{job.round:04d}"
                / f"c{job.candidate:06d}-s{job.seed}.txt")

    def get(self, job: Job) -> Optional[RunResult]:
        try:
            text = self.path(job).read_text(encoding="utf-8")
        except (OSError, UnicodeDecodeError):
            return None
        return RunResult.parse(text)

    def put(self, job: Job, result: RunResult) -> None:
        path = self.path(job)
        path.parent.mkdir(parents=True, exist_ok=True)
        write_atomically(path, result.text())


class Stopped(Exception):
    """A signal asked the search to stop; what is done is kept."""

    def __init__(self, number: int) -> None:
        super().__init__(f"stopped by {signal.Signals(number).name}")
        self.number = number


class Engine(Protocol):
    def run(self, jobs: Sequence[Job]) -> None: ...


class LocalEngine:
    """The runs on this machine, `jobs` at once (threads, each waiting on its run's process)."""

    def __init__(self, evaluation: Evaluation, store: Store, work: Path, jobs: int,
                 stop: Optional[threading.Event] = None) -> None:
        self.evaluation, self.store, self.work, self.jobs = evaluation, store, work, jobs
        self.stop = stop or threading.Event()

    def one(self, job: Job) -> None:
        if self.stop.is_set():
            return
        result = self.evaluation.run(job, self.work)
        if not result.ok and (result.interrupted or self.stop.is_set()):
            # The signal that stops the engine may be what ended the run (a Slurm task's
            # signal reaches its runs too): not kept, it runs again when the search goes on.
            return
        self.store.put(job, result)

    def run(self, jobs: Sequence[Job]) -> None:
        if self.jobs <= 1:
            for job in jobs:
                self.one(job)
            return
        with ThreadPoolExecutor(max_workers=self.jobs) as pool:
            futures = [pool.submit(self.one, job) for job in jobs]
            done, _ = wait(futures, return_when=FIRST_EXCEPTION)
            for f in done:
                f.result()


class ParallelEngine:
    """Each run a job of GNU parallel (this machine, or several with an sshloginfile): the job
    reads the calibration from its directory and writes its run's result there."""

    def __init__(self, directory: Path, jobs: Optional[int], sshloginfile: Optional[Path]
                 ) -> None:
        if shutil.which("parallel") is None:
            raise CalibrationError(UNAVAILABLE_EXIT, "GNU parallel is not installed "
                                   "(tools/setup.sh installs it)")
        self.directory, self.jobs, self.sshloginfile = directory, jobs, sshloginfile

    def run(self, jobs: Sequence[Job]) -> None:
        listing = self.directory / "jobs.list"
        write_atomically(listing, "".join(f"{TOOL}\t{self.directory}\t{j.round}\t{j.candidate}"
                                          f"\t{j.seed}\n" for j in jobs))
        args = ["parallel", "--will-cite", "--halt", "never", "--colsep", "\t"]
        if self.jobs is not None:
            args += ["--jobs", str(self.jobs)]
        if self.sshloginfile is not None:
            args += ["--sshloginfile", str(self.sshloginfile)]
        args += [f"{PYTHON} {{1}} calibrate --job {{2}} {{3}} {{4}} {{5}}", "::::", str(listing)]
        _run_engine(args)
        listing.unlink(missing_ok=True)


TASK_SCRIPT = """#!/bin/bash
# One task of a calibration's round: every TASKS-th run of the round from its index. A requeued
# task keeps the runs that are done.
exec {python} {tool} calibrate --task {dir} "$@"
"""


class SlurmEngine:
    """A round's runs as one Slurm job array, waited for (`sbatch --wait`). An array of the
    calibration still in the queue (requeued after the command that submitted it ended, or while
    it waited) is waited for before anything is submitted, and what it left is submitted then."""

    def __init__(self, directory: Path, jobs: Optional[int], partition: Optional[str],
                 sbatch: Sequence[str], tasks: Optional[int], poll: float = 1.0) -> None:
        if shutil.which("sbatch") is None:
            raise CalibrationError(UNAVAILABLE_EXIT, "sbatch is not installed (tools/setup.sh "
                                   "installs slurm-wlm)")
        self.directory, self.jobs, self.partition = directory, jobs or 1, partition
        self.sbatch, self.tasks, self.poll = list(sbatch), tasks, poll
        self.store = DirectoryStore(directory)

    def _queued(self) -> List[str]:
        """The calibration's arrays that are still pending or running."""
        out = []
        for record in sorted((self.directory / "slurm").glob("r*.job")):
            ident = record.read_text(encoding="utf-8").strip().split(";")[0]
            if not ident.isdigit():
                continue
            said = subprocess.run(["squeue", "-h", "-j", ident, "-o", "%T"],
                                  capture_output=True, text=True)
            if said.returncode == 0 and said.stdout.strip():
                out.append(ident)
        return out

    def _settle(self) -> None:
        announced = set()
        while True:
            queued = self._queued()
            if not queued:
                return
            for ident in queued:
                if ident not in announced:
                    print_error(f"Slurm job {ident} of this calibration is queued again; "
                                "waiting for it")
                    announced.add(ident)
            time.sleep(self.poll)

    def run(self, jobs: Sequence[Job]) -> None:
        place = self.directory / "slurm"
        place.mkdir(exist_ok=True)
        self._settle()
        jobs = [j for j in jobs if self.store.get(j) is None]
        if not jobs:
            return
        name = f"r{jobs[0].round:04d}"
        listing = place / f"{name}.list"
        write_atomically(listing, "".join(f"{j.round} {j.candidate} {j.seed}\n" for j in jobs))
        task = place / "task.sh"
        write_atomically(task, TASK_SCRIPT.format(python=PYTHON, tool=shlex.quote(str(TOOL)),
                                                  dir=shlex.quote(str(self.directory))))
        task.chmod(0o755)
        tasks = min(self.tasks or 100, len(jobs), MAX_TASKS)
        args = ["sbatch", "--wait", "--parsable", "--job-name", "calibrate",
                f"--array=0-{tasks - 1}", "--ntasks=1", f"--cpus-per-task={self.jobs}",
                "--requeue", "--open-mode=append", "--output",
                # sbatch reads '%' in a file name as the start of a pattern.
                str(self.directory / "logs").replace("%", "%%") + "/task-%A_%a.log"]
        if self.partition:
            args += ["--partition", self.partition]
        args += self.sbatch + [str(task), listing.name, str(tasks), str(self.jobs)]
        (self.directory / "logs").mkdir(exist_ok=True)
        # The array's number, which sbatch prints when it is submitted: a command run again
        # after this one ended finds it there.
        with open(place / f"{name}.job", "w", encoding="utf-8") as record:
            _run_engine(args, record)
        self._settle()


def _run_engine(args: List[str], stdout: Optional[IO[str]] = None) -> None:
    """The engine's process, in a session of its own, ended with the tool; a signal to the tool
    reaches it as one SIGTERM, and the tool stops with that signal once the engine has ended."""
    saved = {s: signal.getsignal(s) for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
    forwarder = Forwarder()
    try:
        forwarder.start(args, stdout=stdout if stdout is not None
                        else subprocess.DEVNULL).wait()
    finally:
        for s, handler in saved.items():
            signal.signal(s, handler)
    if forwarder.signal:
        raise Stopped(forwarder.signal)


def run_one_job(evaluation: Evaluation, store: Store, job: Job, work: Path) -> bool:
    """The run, kept unless a signal ended it (False then)."""
    if store.get(job) is None:
        result = evaluation.run(job, work)
        if result.interrupted:
            return False
        store.put(job, result)
    return True


def read_round(directory: Path, number: int) -> Mapping[str, object]:
    data: Mapping[str, object] = json.loads(
        (directory / "rounds" / f"r{number:04d}.json").read_text(encoding="utf-8"))
    return data


def print_error(message: str) -> None:
    print(f"calibrate: {message}", file=sys.stderr)
