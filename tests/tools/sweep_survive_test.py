#!/usr/bin/python3
"""Sweeps that survive: stopped or killed half-way and run again, a sweep's table is the table of
the same sweep run without a break; its directory is never taken from anyone else.
  sweep_survive_test.py parallel COLONY_BIN   GNU parallel: SIGTERM to the tool, SIGKILL to all
                                              of it, merge of a partial directory, another sweep
                                              refused, directory names with {} and {1}, a
                                              sweep.json the tool did not write, heap and
                                              program axes
  sweep_survive_test.py slurm COLONY_BIN      a one-node Slurm cluster of its own (root only,
                                              else skipped with 77): an array whose tasks get
                                              `scancel --signal=TERM --full` and are requeued;
                                              the cluster on the loopback, gone when stopped
"""

import csv
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from checks import (ROOT, TOOL, Check, Descendants, FrozenKill, Temporaries, Verdict,  # noqa: E402
                    WaitFor)

CLUSTER = os.path.join(ROOT, "tools", "slurm_cluster.sh")
SKIP = 77
# Runs long enough (a few tenths of a second to seconds) to be cut off half-way.
SWEEP = ["--set", "SlaveLitter=15,25", "--set", "BugLifeSpan=400,600", "--runs", "4", "--seed",
         "1", "--ticks", "5000", "--checkpoint-every", "500"]
RUNS = 16


def Table(path):
    """The table's rows ('#' lines aside) without the columns that differ between two runs of a
    run: its wall time and where it ran (host, Slurm job and task)."""
    with open(path, newline="") as f:
        rows = list(csv.reader(line for line in f if not line.startswith("#")))
    keep = [i for i, name in enumerate(rows[0])
            if name not in ("wall_s", "host", "slurm_job", "slurm_task")]
    return [[row[i] for i in keep] for row in rows]


def RunFiles(directory):
    """The run files, not a writer's temporary file (one that SIGKILL cut off is left)."""
    return sorted(n for n in os.listdir(os.path.join(directory, "runs")) if ".tmp-" not in n)


def Arguments(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0")]
    except OSError:
        return []


def StartSweep(args, env):
    return subprocess.Popen([TOOL] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=env)


def SeedMajor(directory, jobs):
    """Done runs are the earliest of the seed-major order, give or take those under way."""
    order = [(p, s) for s in range(1, 5) for p in range(4)]
    done = [tuple(int(v) for v in re.fullmatch(r"p(\d+)-s(\d+)\.csv", n).groups())
            for n in RunFiles(directory)]
    return all(order.index(r) < len(done) + jobs for r in done)


def Parallel(tmp, colony, env):
    common = SWEEP + ["--program", colony, "--jobs", "4"]
    reference = os.path.join(tmp, "reference")
    said = subprocess.run([TOOL] + common + [reference], capture_output=True, text=True, env=env)
    Check(said.returncode == 0, f"the uninterrupted sweep: {said.stderr}")
    expected = Table(os.path.join(reference, "sweep.csv"))
    Check(len(expected) == RUNS + 1, f"the uninterrupted table has {len(expected) - 1} rows")

    # SIGTERM to the tool: the runs under way checkpoint, the table holds what is done.
    stopped = os.path.join(tmp, "stopped")
    tool = StartSweep(common + [stopped], env)
    # A run only just started when the signal comes may end before it can checkpoint; one that
    # wrote a periodic checkpoint is under way and has most of its ticks still to go.
    WaitFor(lambda: os.path.isdir(os.path.join(stopped, "runs")) and
            len(RunFiles(stopped)) >= 3 and os.path.isdir(os.path.join(stopped, "work")) and
            any(n.endswith(".ckpt") for n in os.listdir(os.path.join(stopped, "work"))),
            60, "three runs of the sweep done and one under way")
    second = subprocess.run([TOOL] + common + [stopped], capture_output=True, text=True, env=env)
    Check(second.returncode == 64 and "another sweep is running in it" in second.stderr,
          f"a second sweep into a running one: exit {second.returncode}: {second.stderr}")
    tool.send_signal(signal.SIGTERM)
    out, err = tool.communicate(timeout=60)
    done = len(RunFiles(stopped))
    held = [n for n in os.listdir(os.path.join(stopped, "work")) if n.endswith(".ckpt")]
    Check(tool.returncode == 143 and f"stopped by SIGTERM: {done} of {RUNS} runs done" in err,
          f"SIGTERM: exit {tool.returncode}: {err}")
    Check(done < RUNS and held, f"SIGTERM left {done} runs done and checkpoints {held}")
    Check(SeedMajor(stopped, 4), f"the runs done are not seed-major: {RunFiles(stopped)}")
    Check(len(Table(os.path.join(stopped, "sweep.csv"))) == done + 1,
          "the stopped sweep's table does not hold its runs done")
    Check(not Temporaries(stopped), f"temporary files after SIGTERM: {Temporaries(stopped)}")
    said = subprocess.run([TOOL] + common + [stopped], capture_output=True, text=True, env=env)
    Check(said.returncode == 0 and f"{done} of {RUNS} runs kept from before, {len(held)} go on "
          "from their checkpoints" in said.stderr, f"going on: {said.stderr}")
    Check(Table(os.path.join(stopped, "sweep.csv")) == expected,
          "the table of a sweep stopped and run again is not the uninterrupted one")
    resumed = 0
    for name in RunFiles(stopped):
        with open(os.path.join(stopped, "runs", name)) as f:
            resumed += "segments=2" in f.readline()
    Check(resumed == len(held), f"{resumed} runs went on from a checkpoint, not {len(held)}")
    print(f"ok: SIGTERM after {done} runs, {len(held)} checkpointed; run again, the same table")

    # SIGKILL to the tool, parallel and every run: merge says what is missing; run again, the
    # same table, and nothing temporary is left.
    killed = os.path.join(tmp, "killed")
    tool = StartSweep(common + [killed], env)
    WaitFor(lambda: os.path.isdir(os.path.join(killed, "runs")) and
            len(RunFiles(killed)) >= 3, 60, "three runs of the sweep done")
    # All of it at once (a job the engine started meanwhile would otherwise finish its run
    # after the count below).
    FrozenKill(tool)
    time.sleep(0.2)
    done = len(RunFiles(killed))
    for name in RunFiles(killed):
        with open(os.path.join(killed, "runs", name)) as f:
            lines = [l for l in f.read().splitlines() if not l.startswith("#")]
        Check(len(lines) == 2, f"runs/{name} after SIGKILL: {lines}")
    said = subprocess.run([TOOL, "merge", killed], capture_output=True, text=True)
    Check(said.returncode == 1 and said.stdout.strip() == os.path.join(killed, "sweep.csv") and
          f"sweep: {RUNS - done} of {RUNS} runs missing: " in said.stderr and
          f"({done} merged into " in said.stderr, f"merge after SIGKILL: {said.stderr}")
    Check(len(Table(os.path.join(killed, "sweep.csv"))) == done + 1,
          "the merged partial table does not hold the runs done")
    said = subprocess.run([TOOL] + common + [killed], capture_output=True, text=True, env=env)
    Check(said.returncode == 0 and f"{done} of {RUNS} runs kept from before" in said.stderr,
          f"going on after SIGKILL: {said.stderr}")
    Check(Table(os.path.join(killed, "sweep.csv")) == expected,
          "the table of a sweep killed and run again is not the uninterrupted one")
    Check(not Temporaries(killed), f"temporary files left: {Temporaries(killed)}")
    Check(not [n for n in os.listdir(os.path.join(killed, "work")) if n.endswith(".ckpt")],
          "checkpoints left once every run is done")
    print(f"ok: SIGKILL after {done} runs; merged, run again, the same table")

    # A run's file that is not its whole summary (cut, as an earlier tool could leave it) is
    # neither merged nor kept.
    with open(os.path.join(killed, "runs", "p0002-s3.csv"), "r+") as f:
        header = [l for l in f.read().splitlines() if not l.startswith("#")][0]
        f.seek(0)
        f.truncate()
        f.write(header + "\n")
    said = subprocess.run([TOOL, "merge", killed], capture_output=True, text=True)
    Check(said.returncode == 1 and "p0002-s3.csv is not a summary of seed 3 after 5000 ticks; "
          "not merged" in said.stderr and f"1 of {RUNS} runs missing: p0002 seed 3" in said.stderr,
          f"merge of a cut run file: {said.stderr}")
    said = subprocess.run([TOOL] + common + [killed], capture_output=True, text=True, env=env)
    Check(said.returncode == 0 and f"{RUNS - 1} of {RUNS} runs kept" in said.stderr and
          Table(os.path.join(killed, "sweep.csv")) == expected,
          f"the sweep after a cut run file: {said.stderr}")
    print("ok: a cut run file is neither merged nor kept")

    # SIGTERM to a run's job alone (as `scancel --batch` sends it): passed on to its program,
    # which checkpoints.
    alone = os.path.join(tmp, "alone")
    tool = StartSweep(["--ticks", "200000", "--program", colony, alone], env)
    runner = []
    WaitFor(lambda: runner.extend(p for p in Descendants(tool.pid) if Arguments(p)[2:3] == ["run"]
                                  and len(Descendants(p)) > 1) or runner, 30, "the run started")
    time.sleep(0.5)
    sent = time.monotonic()
    os.kill(runner[0], signal.SIGTERM)
    out, err = tool.communicate(timeout=60)
    waited = time.monotonic() - sent
    Check(tool.returncode == 1 and "1 of 1 runs missing" in err and
          os.path.exists(os.path.join(alone, "work", "p0000-s1.ckpt")) and 4 < waited < 30,
          f"SIGTERM to the job alone: exit {tool.returncode} after {waited:.1f} s: {err}")
    print(f"ok: SIGTERM to a job alone reaches its run {waited:.1f} s later, which checkpoints")

    # Another sweep in the same directory is refused and changes nothing; --fresh replaces it.
    before = RunFiles(killed)
    cases = [(["--ticks", "5100"], "its ticks (5000 there, 5100 here)"),
             (["--runs", "5"], "its seeds (1..4 there, 1..5 here)"),
             (["--set", "HunterLitter=2,3"], "its varied parameters"),
             (["--heap-kib", "700"], "its program or heap")]
    for extra, says in cases:
        said = subprocess.run([TOOL] + common + extra + [killed], capture_output=True,
                              text=True, env=env)
        Check(said.returncode == 64 and f"holds another sweep ({says}); --fresh replaces it"
              in said.stderr, f"{extra}: exit {said.returncode}: {said.stderr}")
    Check(RunFiles(killed) == before, "a refused sweep changed the runs")
    said = subprocess.run([TOOL] + common[:-4] + ["--ticks", "300", "--fresh", "--program", colony,
                                                  killed],
                          capture_output=True, text=True, env=env)
    Check(said.returncode == 0 and "kept" not in said.stderr and
          Table(os.path.join(killed, "sweep.csv"))[1][4] == "300",
          f"--fresh: exit {said.returncode}: {said.stderr}")
    print(f"ok: {len(cases)} other sweeps refused in a sweep's directory; --fresh replaces it")


def Directories(tmp, colony, env):
    """Names GNU parallel would read as replacement strings, and directories not the tool's."""
    for name in ("a{}b", "c{1}d", "e {2} f'g"):
        d = os.path.join(tmp, name)
        said = subprocess.run([TOOL, "--set", "SlaveLitter=10,20", "--ticks", "50", "--program",
                               colony, d], capture_output=True, text=True, env=env)
        Check(said.returncode == 0 and said.stdout.strip() == os.path.join(d, "sweep.csv") and
              len(Table(os.path.join(d, "sweep.csv"))) == 3,
              f"a sweep into {name!r}: exit {said.returncode}: {said.stderr}")
        # Failing runs (a heap too small): the logs named are the logs there are.
        said = subprocess.run([TOOL, "--set", "SlaveLitter=10,20", "--ticks", "50", "--program",
                               colony, "--heap-kib", "1", "--fresh", d],
                              capture_output=True, text=True, env=env)
        logs = re.findall(r"DIR/logs/\S*?\.err", said.stderr.replace(d, "DIR"))
        Check(said.returncode == 1 and said.stderr.startswith("sweep: 2 runs failed") and
              len(logs) == 2 and all(os.path.isfile(l.replace("DIR", d)) for l in logs),
              f"failing runs in {name!r}: {said.stderr}")
    print("ok: directories named with {}, {1} and quotes")

    foreign = {"{}": "was not written by tools/sweep",
               '{"made_by": "someone else", "format": 2}': "was not written by tools/sweep",
               "not json": "not readable as the tool's sweep.json"}
    for text, says in foreign.items():
        d = tempfile.mkdtemp(dir=tmp)
        with open(os.path.join(d, "sweep.json"), "w") as f:
            f.write(text)
        for place in ("work", "logs", "points", "runs"):
            os.makedirs(os.path.join(d, place))
            open(os.path.join(d, place, "p0000-s1.csv"), "w").close()
        for fresh in ([], ["--fresh"]):
            said = subprocess.run([TOOL, "--set", "SlaveLitter=10", "--ticks", "50", "--program",
                                   colony, d] + fresh, capture_output=True, text=True, env=env)
            Check(said.returncode == 64 and says in said.stderr,
                  f"sweep.json {text!r} {fresh}: exit {said.returncode}: {said.stderr}")
            said = subprocess.run([TOOL, "merge", d], capture_output=True, text=True)
            Check(said.returncode == 64, f"merge of sweep.json {text!r}: {said.stderr}")
        left = sorted(os.path.relpath(os.path.join(p, n), d) for p, _, ns in os.walk(d) for n in ns)
        Check(left == ["logs/p0000-s1.csv", "points/p0000-s1.csv", "runs/p0000-s1.csv",
                       "sweep.json", "work/p0000-s1.csv"], f"{text!r}: left {left}")
    # An earlier tool's sweep: replaced with --fresh alone, and only what that tool wrote.
    d = os.path.join(tmp, "old")
    os.makedirs(os.path.join(d, "runs"))
    with open(os.path.join(d, "sweep.json"), "w") as f:
        json.dump({"dir": d, "program": colony, "ticks": 50, "heap_kib": None, "names": [],
                   "points": [[]], "seeds": [1], "engine": "parallel"}, f)
    for name in ("p0000-s1.csv", "notes.txt"):
        open(os.path.join(d, "runs", name), "w").close()
    said = subprocess.run([TOOL, "--ticks", "50", "--program", colony, d], capture_output=True,
                          text=True, env=env)
    Check(said.returncode == 64 and "earlier tools/sweep" in said.stderr, f"old: {said.stderr}")
    said = subprocess.run([TOOL, "--ticks", "50", "--program", colony, "--fresh", d],
                          capture_output=True, text=True, env=env)
    Check(said.returncode == 0 and os.path.exists(os.path.join(d, "runs", "notes.txt")) and
          len(Table(os.path.join(d, "sweep.csv"))) == 2, f"old --fresh: {said.stderr}")
    print("ok: directories with a sweep.json not the tool's are left as they were")


def Axes(tmp, colony, env):
    """The program and the heap as axes: each run is that program alone on that heap."""
    fix = os.path.join(os.path.dirname(colony), "colonyfix")
    d = os.path.join(tmp, "axes")
    said = subprocess.run([TOOL, "--program", f"{colony},{fix}", "--heap-kib", "700,1000",
                           "--seed", "2", "--ticks", "400", d], capture_output=True, text=True,
                          env=env)
    Check(said.returncode == 0, f"program and heap axes: {said.stderr}")
    with open(os.path.join(d, "sweep.csv"), newline="") as f:
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    points = [(r["program"], r["heap_kib"]) for r in rows]
    Check(points == [(colony, "700"), (colony, "1000"), (fix, "700"), (fix, "1000")],
          f"the points of two programs and two heaps: {points}")
    for r in rows:
        alone = subprocess.run([r["program"], "--headless", "--summary", "--seed", "2", "--ticks",
                                "400", "--heap-kib", r["heap_kib"]], capture_output=True,
                               text=True, cwd=tmp, stdin=subprocess.DEVNULL)
        lines = [l for l in alone.stdout.splitlines() if not l.startswith("#")]
        own = dict(zip(lines[0].split(","), lines[1].split(",")))
        Check(all(r[k] == v for k, v in own.items() if k != "wall_s"),
              f"{r['program']} on {r['heap_kib']} KiB differs from its run alone")
    for args, says in (([fix, "--set", "SlaveLitter=10,20"], "its parameters are fixed"),
                       ([f"{colony},{fix}", "--set", "SlaveLitter=10,20"],
                        "its parameters are fixed"),
                       ([colony, "--design", "lhs", "--samples", "4", "--range",
                         "heap_kib=1:700", "--heap-kib", "700"], "heap_kib: given twice"),
                       ([os.path.join(ROOT, "README.md")], "not an executable file")):
        said = subprocess.run([TOOL, "--program"] + args + ["--ticks", "50",
                                                            os.path.join(tmp, "refused")],
                              capture_output=True, text=True, env=env)
        Check(said.returncode == 64 and says in said.stderr, f"{args}: {said.stderr}")
    print("ok: the program and the heap swept like parameters")


def Cluster(tmp, colony, env):
    if os.geteuid() != 0:
        print("skipped: the Slurm test starts its own munged, slurmctld and slurmd, which needs "
              "root")
        return SKIP
    for b in ("sbatch", "squeue", "scontrol", "scancel", "slurmctld", "slurmd", "munged", "ss"):
        if shutil.which(b) is None:
            print(f"skipped: {b} is not installed (tools/setup.sh)")
            return SKIP
    cluster = os.path.join(tmp, "cluster")
    os.chmod(tmp, 0o711)  # munged wants every directory on its socket's path searchable by all
    cluster_env = dict(env)
    if os.cpu_count() < 8:
        cluster_env["NODE_CPUS"] = "8"
    started = subprocess.run([CLUSTER, "start", cluster], capture_output=True, text=True,
                             env=cluster_env)
    if not Check(started.returncode == 0, f"the cluster did not start: {started.stderr}"):
        return 1
    pids = {}
    try:
        for name, f in (("munged", "munge/munged.pid"), ("slurmctld", "slurm/slurmctld.pid"),
                        ("slurmd", "slurm/slurmd.pid")):
            with open(os.path.join(cluster, f)) as pid_file:
                pids[name] = pid_file.read().strip()
        listening = subprocess.run(["ss", "-Htlnp"], capture_output=True, text=True).stdout
        for name in ("slurmctld", "slurmd"):
            mine = [l.split()[3] for l in listening.splitlines() if f"pid={pids[name]}," in l]
            Check(mine and all(a.startswith("127.0.0.1:") for a in mine),
                  f"{name} listens on {mine}, not on the loopback alone")
        env = dict(env, SLURM_CONF=os.path.join(cluster, "slurm", "slurm.conf"))
        ClusterSweep(tmp, colony, env)
    finally:
        stop = subprocess.run([CLUSTER, "stop", cluster], capture_output=True, text=True)
        # Gone when stop returns: no wait here.
        alive = []
        for name, pid in pids.items():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                        alive.append(name)
            except OSError:
                pass
        Check(stop.returncode == 0 and not alive and not os.path.exists(cluster),
              f"stop returned with {alive} still running: {stop.stderr}")
    print("ok: the cluster on the loopback, and gone when stop returns")
    return 0


def Scontrol(args, env):
    return subprocess.run(["scontrol"] + args, capture_output=True, text=True, env=env)


def TaskStates(array, env):
    said = Scontrol(["show", "job", array], env)
    return re.findall(r"JobState=(\w+)", said.stdout)


def ClusterSweep(tmp, colony, env):
    # Longer runs than on parallel: between seeing the tasks under way and signalling them, a
    # second submission and squeue go by, which take seconds on a loaded machine.
    longer = [{"5000": "20000", "500": "2000"}.get(a, a) for a in SWEEP]
    common = longer + ["--program", colony]
    reference = os.path.join(tmp, "reference")
    said = subprocess.run([TOOL] + common + ["--jobs", "4", reference], capture_output=True,
                          text=True, env=env)
    Check(said.returncode == 0, f"the reference sweep: {said.stderr}")
    expected = Table(os.path.join(reference, "sweep.csv"))

    d = os.path.join(tmp, "slurm_sweep")
    said = subprocess.run([TOOL, "--engine", "slurm"] + common + [d],
                          capture_output=True, text=True, env=env)
    array = re.search(r"job array (\d+) submitted", said.stderr)
    if not Check(said.returncode == 0 and array, f"the submission: {said.stderr}"):
        return
    array = array.group(1)
    WaitFor(lambda: len(RunFiles(d)) >= 2 and TaskStates(array, env).count("RUNNING") == 4 and
            any(n.endswith(".ckpt") for n in os.listdir(os.path.join(d, "work"))), 90,
            "two runs done, the four tasks running and one run checkpointed")
    again = subprocess.run([TOOL, "--engine", "slurm"] + common + [d],
                           capture_output=True, text=True, env=env)
    Check(again.returncode == 64 and f"Slurm job {array} of its sweep is still queued" in
          again.stderr, f"a second submission while the array runs: {again.stderr}")
    # A task that finished its share in the meantime makes scancel say so for it (and exit
    # non-zero); the others are signalled all the same.
    cancel = subprocess.run(["scancel", "--signal=TERM", "--full", array], env=env,
                            capture_output=True, text=True)
    Check(cancel.returncode == 0 or "already completing or completed" in cancel.stderr,
          f"scancel: {cancel.stderr}")
    # Requeued at once: a finished task is forgotten a few seconds after it ends.
    WaitFor(lambda: TaskStates(array, env) and all(s not in ("RUNNING", "COMPLETING", "PENDING")
                                                   for s in TaskStates(array, env)), 30,
            "the tasks ending after SIGTERM")
    states = TaskStates(array, env)
    done = len(RunFiles(d))
    held = [n for n in os.listdir(os.path.join(d, "work")) if n.endswith(".ckpt")]
    Check(Scontrol(["requeue", array], env).returncode == 0, "scontrol requeue failed")
    # Slurm holds a requeued job back for a while; a few seconds are enough on one node (in the
    # same second the node still takes the new start for the revoked one).
    Scontrol(["update", f"JobId={array}", "StartTime=now+3"], env)
    Check(len(states) == 4 and "FAILED" in states and
          all(s in ("FAILED", "COMPLETED") for s in states) and done < RUNS and held,
          f"after SIGTERM: tasks {states}, {done} runs done, checkpoints {held}")
    if not WaitFor(lambda: os.path.exists(os.path.join(d, "sweep.csv")) and
                   subprocess.run(["squeue", "-h", "-j", array], capture_output=True, text=True,
                                  env=env).stdout.strip() == "", 120,
                   "the requeued tasks finishing"):
        print(Scontrol(["show", "job", array], env).stdout, file=sys.stderr)
        for name in sorted(os.listdir(os.path.join(d, "logs"))):
            with open(os.path.join(d, "logs", name)) as f:
                print(f"{name}: {f.read()}", file=sys.stderr)
        print(RunFiles(d), os.listdir(os.path.join(d, "work")), file=sys.stderr)
        with open(os.path.join(os.path.dirname(env["SLURM_CONF"]), "slurmctld.log")) as f:
            print("".join(f.readlines()[-40:]), file=sys.stderr)
        return
    Check(Table(os.path.join(d, "sweep.csv")) == expected,
          "the table of an array stopped and requeued is not the uninterrupted one")
    logs = ""
    for name in sorted(os.listdir(os.path.join(d, "logs"))):
        if name.startswith("task-"):
            with open(os.path.join(d, "logs", name)) as f:
                logs += f.read()
    Check(logs.count("stopped") >= 4 and logs.count("done before") >= 4 and
          not Temporaries(d), f"the tasks' logs:\n{logs}")
    print(f"ok: SIGTERM to an array after {done} runs, {len(held)} checkpointed; requeued, the "
          "same table")


def Main():
    mode, colony = sys.argv[1], os.path.realpath(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix="sweep_survive.") as tmp:
        # GNU parallel keeps its state under PARALLEL_HOME, not in a home that may not exist.
        env = dict(os.environ, PARALLEL_HOME=os.path.join(tmp, ".parallel"))
        if mode == "parallel":
            Parallel(tmp, colony, env)
            Directories(tmp, colony, env)
            Axes(tmp, colony, env)
        elif Cluster(tmp, colony, env) == SKIP:
            return SKIP
    return Verdict()


if __name__ == "__main__":
    sys.exit(Main())
