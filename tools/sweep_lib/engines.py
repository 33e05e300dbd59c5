"""The engines that run a sweep's runs: GNU parallel (this machine or several over ssh) and a
Slurm job array. Both run each run through the tool itself (`tools/sweep run` one run a job,
`tools/sweep task` a share of the runs a task), which writes its row, its checkpoint or its log,
so that any way a sweep ends leaves the directory in a state the next one goes on from."""

import ctypes
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time

from . import runs
from .common import Fail, FAILED_EXIT, UNAVAILABLE_EXIT, WriteAtomically

PYTHON = "/usr/bin/python3"
TOOL = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(__file__))), "sweep")
# Array tasks a submission has at most (Slurm's default MaxArraySize is 1001).
MAX_TASKS = 1000
# parallel's way of ending a job: one SIGTERM (the run checkpoints at the end of its tick), and
# SIGKILL only if it is still there much later.
TERM_SEQUENCE = "TERM,60000,KILL,25"


def DieWithParent():
    """In the child before exec: a SIGTERM when the tool ends, however it ends (even SIGKILL),
    so that an engine in a session of its own does not run on unattended."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Forwarder:
    """The tool's SIGINT, SIGTERM and SIGHUP, passed on once as SIGTERM to the engine, which
    lives in a session of its own so that a terminal's Ctrl-C reaches the tool alone."""

    def __init__(self):
        self.process = None
        self.signal = 0
        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, self.Take)

    def Take(self, number, frame):
        if self.signal:
            return
        self.signal = number
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)

    def Start(self, args, **kwargs):
        self.process = subprocess.Popen(args, start_new_session=True, preexec_fn=DieWithParent,
                                        **kwargs)
        if self.signal:
            self.process.send_signal(signal.SIGTERM)
        return self.process


def RunParallel(directory, sweep, todo, options):
    """Every run of `todo` as one job of GNU parallel; the signal that stopped them, or 0."""
    if shutil.which("parallel") is None:
        Fail(UNAVAILABLE_EXIT, "GNU parallel is not installed (tools/setup.sh installs it)")
    # Every path reaches the job as a value of the job list, which parallel quotes and never
    # reads for replacement strings ({}, {1}, ...), whatever the directory's name. (parallel
    # quotes nothing in a command that starts with a replacement string.)
    jobs = os.path.join(directory, "jobs.list")
    WriteAtomically(jobs, "".join(f"{TOOL}\t{directory}\t{p}\t{s}\n" for p, s in todo))
    args = ["parallel", "--will-cite", "--halt", "never", "--colsep", "\t",
            "--termseq", TERM_SEQUENCE, "--joblog", os.path.join(directory, "logs", "joblog.tsv")]
    if options.jobs is not None:
        args += ["--jobs", str(options.jobs)]
    if options.sshloginfile is not None:
        args += ["--sshloginfile", os.path.abspath(options.sshloginfile)]
    if sys.stderr.isatty():
        args += ["--bar"]
    args += [f"{PYTHON} {{1}} run {{2}} {{3}} {{4}}", "::::", jobs]
    forwarder = Forwarder()
    forwarder.Start(args).wait()
    os.remove(jobs)
    return forwarder.signal


TASK_SCRIPT = """#!/bin/bash
# One task of the sweep's job array: every TASKS-th run of the list from its index, JOBS at
# once. A requeued task keeps the runs that are done and goes on from the checkpoints.
exec {python} {tool} task {dir} "$@"
"""


def Squeue(ids):
    """The ids of `ids` still in the queue; None when squeue cannot say."""
    try:
        said = subprocess.run(["squeue", "-h", "-j", ",".join(ids), "-o", "%i"],
                              capture_output=True, text=True)
    except FileNotFoundError:
        return None
    if said.returncode != 0:
        return [] if "Invalid job id" in said.stderr else None
    return sorted({line.split("_")[0] for line in said.stdout.split()})


def QueuedJobs(directory):
    """The sweep's earlier job arrays that are still queued or running."""
    path = os.path.join(directory, "slurm", "jobs")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        ids = [line.strip() for line in f if line.strip()]
    return (Squeue(ids) or []) if ids else []


def Sbatch(args):
    try:
        result = subprocess.run(["sbatch", "--parsable"] + args, capture_output=True, text=True)
    except FileNotFoundError:
        Fail(UNAVAILABLE_EXIT, "sbatch is not installed (tools/setup.sh installs slurm-wlm)")
    if result.returncode != 0:
        Fail(FAILED_EXIT, "sbatch: " + (result.stderr.strip().splitlines() or ["failed"])[-1])
    return result.stdout.strip().split(";")[0]


def SlurmPattern(path):
    # sbatch reads '%' in a file name as the start of a pattern.
    return path.replace("%", "%%")


def SubmitSlurm(directory, sweep, todo, options):
    """The runs of `todo` as one job array; its id."""
    if shutil.which("sbatch") is None:
        Fail(UNAVAILABLE_EXIT, "sbatch is not installed (tools/setup.sh installs slurm-wlm)")
    q = shlex.quote
    jobs = options.jobs or 1
    points_left = len({p for p, _ in todo})
    tasks = min(options.tasks or min(points_left, MAX_TASKS), len(todo), MAX_TASKS)
    os.makedirs(os.path.join(directory, "slurm"), exist_ok=True)
    listing = os.path.join(directory, "slurm", f"runs-{time.time_ns()}.list")
    WriteAtomically(listing, "".join(f"{p} {s}\n" for p, s in todo))
    task = os.path.join(directory, "slurm", "task.sh")
    WriteAtomically(task, TASK_SCRIPT.format(python=PYTHON, tool=q(TOOL), dir=q(directory)))
    os.chmod(task, 0o755)
    common = []
    if options.partition:
        common += ["--partition", options.partition]
    common += options.sbatch or []
    array = Sbatch(common + [
        "--job-name", "sweep", f"--array=0-{tasks - 1}", "--ntasks=1",
        f"--cpus-per-task={jobs}", "--requeue", "--open-mode=append",
        "--output", os.path.join(SlurmPattern(os.path.join(directory, "logs")), "task-%A_%a.log"),
        task, os.path.basename(listing), str(tasks), str(jobs)])
    with open(os.path.join(directory, "slurm", "jobs"), "a", encoding="utf-8") as f:
        f.write(array + "\n")
    return array


def WaitSlurm(array):
    """Until the array has left the queue, which needs no accounting database."""
    forwarder = Forwarder()
    while not forwarder.signal:
        left = Squeue([array])
        if left is None:
            Fail(FAILED_EXIT, f"squeue cannot say whether job {array} is done")
        if not left:
            return 0
        time.sleep(0.5)
    return forwarder.signal


def RunTask(directory, listing, tasks, jobs):
    """One array task: its share of the list (every `tasks`-th run from its index), `jobs` at
    once; the table when this task finds the sweep done. Its exit code."""
    sweep = runs.ReadSweep(directory)
    index = int(os.environ.get("SLURM_ARRAY_TASK_ID", "0"))
    with open(os.path.join(directory, "slurm", os.path.basename(listing)),
              encoding="utf-8") as f:
        todo = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    mine = todo[index::tasks]
    counts, stopped = runs.RunMany(directory, sweep, mine, jobs)
    print(f"sweep task {index}: {len(mine)} runs: {counts['done']} done, {counts['kept']} done "
          f"before, {counts['stopped']} stopped, {counts['failed']} failed", file=sys.stderr)
    # Every task that finds every run done writes the same table, so none can overwrite the
    # full table with less.
    if len(runs.DoneRuns(directory, sweep)) == len(runs.AllRuns(sweep)):
        runs.Merge(directory, sweep)
    if stopped:
        return 128 + stopped
    return FAILED_EXIT if counts["failed"] else 0
