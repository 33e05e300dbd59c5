#!/usr/bin/python3
"""tools/sweep calibrate end to end: its searches on models with known answers and on the colony,
bad input, and a calibration killed and run again.

calibrate_test.py MODE COLONY, MODE one of: known (NSGA-II's front, PSE against an LHS, the
outputs and their provenance), colony (the colony as the simulator), input (bad input), resume
(killed at any moment and run again: the same files byte for byte, on GNU parallel too), slurm
(the same files from job arrays on a cluster of its own; needs root)."""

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
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(ROOT / "tools"))

from checks import Check, Verdict, WaitFor  # noqa: E402

TOOL = [str(ROOT / "tools" / "sweep"), "calibrate"]
MODELS = str(HERE / "calibrate_models.py")
OUTPUTS = ("calibration.csv", "summary.txt")


def model(name):
    return f"/usr/bin/python3 {MODELS} {name}"


def calibrate(args, **kw):
    # Runs at once: a share of a machine that runs other tests beside.
    args = list(args) + (["--jobs", 4] if "--jobs" not in args else [])
    return subprocess.run(["/usr/bin/python3"] + TOOL + [str(a) for a in args],
                          capture_output=True, text=True, **kw)


def table(path):
    lines = [line for line in path.read_text().splitlines() if not line.startswith("#")]
    return list(csv.DictReader(lines))


def known(work, colony):
    # NSGA-II on two errors whose front is b = 0 (see the model).
    (work / "zero.csv").write_text("left,0\nright,0\n")
    d = work / "bowl"
    # A model without noise: no candidate needs a second seed.
    done = calibrate([d, "--method", "nsga2", "--target", work / "zero.csv", "--range",
                      "a=0:1", "--range", "b=0:1", "--budget", 960, "--population", 48,
                      "--design-seed", 5, "--simulator", model("bowl"), "--max-seeds", 1,
                      "--final-seeds", 1])
    if Check(done.returncode == 0, f"nsga2 on the bowl: exit {done.returncode}: {done.stderr}"):
        front = table(d / "front.csv")
        off = [r for r in front if float(r["b"]) > 0.02]
        spread = sorted(float(r["a"]) for r in front)
        Check(len(front) >= 24 and not off and spread[0] < 0.05 and spread[-1] > 0.95,
              f"the front is b = 0 over all of a: {len(front)} members, a {spread[:1]} to "
              f"{spread[-1:]}, off it {off[:3]}")
        best = [r for r in front if r["best_compromise"] == "yes"]
        Check(len(best) == 1 and abs(float(best[0]["a"]) - 0.5) < 0.05,
              f"the best compromise is the middle of the front: {best}")
        rows = table(d / "calibration.csv")
        Check(len(rows) == 960 and {r["generation"] for r in rows} == {str(g) for g in range(20)},
              f"calibration.csv has every candidate of the 20 generations: {len(rows)}")
        header = (d / "front.csv").read_text().splitlines()
        for key in ("# tool ", "# tool_version ", "# simulator ", "# target_sha256 ",
                    "# design_seed 5",
                    "# definition method=nsga2"):
            Check(any(line.startswith(key) for line in header), f"front.csv names {key.strip()}")
        png = (d / "front.png").read_bytes()
        Check(png.startswith(b"\x89PNG") and b"design_seed 5" in png and b"tEXt" in png,
              "front.png carries the provenance in a text chunk")
        summary = (d / "summary.txt").read_text()
        Check(f"best compromise: candidate {best[0]['candidate'] if best else '?'}" in summary,
              f"the summary names the best compromise:\n{summary}")

    lucky(work)
    judges(work)

    # PSE fills more of a grid of crowded outputs than a Latin hypercube of the same runs.
    found = {}
    for method in ("pse", "lhs"):
        d = work / method
        done = calibrate([d, "--method", method, "--range", "a=0:1", "--range", "b=0:1",
                          "--pattern", "y1:0:1:20", "--pattern", "y2:0:1:20", "--budget", 2000,
                          "--design-seed", 3, "--simulator", model("corner")])
        if Check(done.returncode == 0, f"{method}: exit {done.returncode}: {done.stderr}"):
            cells = table(d / "patterns.csv")
            found[method] = len(cells)
            Check(all(int(r["hits"]) >= 1 for r in cells) and
                  len({(r["y1_bin"], r["y2_bin"]) for r in cells}) == len(cells),
                  f"{method}: one row a cell, each hit")
            Check((d / "hits.png").exists(), f"{method}: the hit map is drawn")
    if len(found) == 2:
        Check(found["pse"] >= 1.5 * found["lhs"],
              f"pse reaches at least 1.5 x the cells of lhs: {found}")

    # From Python: the same search, as DataFrames, in memory.
    from sweep_lib.calibrate import fit_nsga2
    result = fit_nsga2({"a": (0, 1), "b": (0, 1)}, work / "zero.csv", 960, population=48,
                       design_seed=5, simulator=model("bowl"), max_seeds=1, final_seeds=1)
    if (work / "bowl" / "front.csv").exists():
        on_disk = table(work / "bowl" / "front.csv")
        Check(list(result.front["candidate"]) == [int(r["candidate"]) for r in on_disk],
              "fit_nsga2 gives the front the command line gives")
    Check(len(result.candidates) == 960 and "best" in result.summary,
          f"fit_nsga2: candidates and the best compromise: {result.summary}")


def run_results(d):
    """Every run's result file of a calibration: (candidate, seed) -> {key: value}."""
    out = {}
    for f in (d / "runs").glob("r*/c*-s*.txt"):
        ident, seed = f.stem[1:].split("-s")
        lines = f.read_text().splitlines()
        out[(int(ident), int(seed))] = dict(line.split(",", 1) for line in lines[1:])
    return out


def lucky(work):
    """NSGA-II on the bowl through noise that hides b on some seeds: the survivors run again,
    each candidate is judged on the medians over all its seeds, and the answer is chosen among
    the candidates of the most seeds, so it lies on b = 0 where a seed or two would not say."""
    d = work / "lucky"
    done = calibrate([d, "--method", "nsga2", "--target", work / "zero.csv", "--range",
                      "a=0:1", "--range", "b=0:1", "--budget", 2000, "--population", 24,
                      "--design-seed", 5, "--simulator", model("lucky"), "--no-plots"])
    if not Check(done.returncode == 0, f"nsga2 on the lucky bowl: {done.stderr}"):
        return
    rows = table(d / "calibration.csv")
    runs = run_results(d)
    seeds = {int(r["candidate"]): [int(s) for s in r["seeds"].split()] for r in rows}
    Check(sum(map(len, seeds.values())) == len(runs) <= 2000,
          f"every seed listed ran once, within the budget: {len(runs)} runs")
    wrong = []
    for r in rows:
        ident = int(r["candidate"])
        for column in ("left", "right"):
            values = sorted(float(runs[(ident, s)][f"d:{column}"]) for s in seeds[ident])
            n = len(values)
            median = (values[(n - 1) // 2] + values[n // 2]) / 2
            if abs(float(r[column]) - median) > 1e-9 * max(1, abs(median)):
                wrong.append((ident, column, r[column], median))
    Check(not wrong, f"each candidate's errors are the medians of all its seeds: {wrong[:3]}")
    counts = sorted(len(s) for s in seeds.values())
    Check(counts[0] == 1 and counts[-1] == 16 and sum(n > 8 for n in counts) <= 24 // 4
          and sum(1 < n <= 8 for n in counts) >= 24,
          "survivors run again up to 8 seeds, the best quarter up to 16 at the end: "
          f"{counts[-10:]}")
    front = table(d / "front.csv")
    best = [r for r in front if r["best_compromise"] == "yes"]
    Check(len(best) == 1 and int(best[0]["seeds"]) == 16 and float(best[0]["b"]) < 0.05
          and abs(float(best[0]["a"]) - 0.5) < 0.2,
          f"the best compromise is judged on 16 seeds and lies on b = 0: {best}")
    rounds = sorted((d / "rounds").glob("r*.json"))
    last = json.loads(rounds[-1].read_text())
    Check(last["candidates"] and all(c.get("again") for c in last["candidates"]),
          "the last round runs the best again, no new candidate")
    summary = (d / "summary.txt").read_text()
    Check("of those judged on the most seeds, 16" in summary and "cannot tell" in summary,
          f"the summary says how the answer was judged:\n{summary}")


def steadier(params, seed):
    """The model "steadier" of calibrate_models.py, in this process (faster than a command)."""
    import random
    return {"y": params["mu"] + 1.5 * (1 - params["mu"]) * random.Random(seed).gauss(0, 1)}


def judges(work):
    """Where a steadier wrong point lies nearer the target than the truth's own runs do, the
    median of the runs' distances picks it; the distance of the median of the runs does not."""
    from sweep_lib.calibrate import fit_nsga2
    (work / "half.csv").write_text("y,0.5\n")
    settings = dict(population=16, replicates=4, max_seeds=16, final_seeds=64)
    for design_seed in (1, 2, 3):
        best = {judge: fit_nsga2({"mu": (0, 1)}, work / "half.csv", 3000, simulator=steadier,
                                 design_seed=design_seed, judge=judge, **settings
                                 ).summary["best"]["mu"] for judge in ("runs", "series")}
        Check(best["runs"] > 0.68 and abs(best["series"] - 0.5) < 0.15,
              f"design seed {design_seed}: the runs' judge settles on the steadier mu near 0.75,"
              f" the series' on the truth 0.5: {best}")
    # The command line, its runs' files and its summary.
    d = work / "steadier"
    done = calibrate([d, "--method", "nsga2", "--target", work / "half.csv", "--range",
                      "mu=0:1", "--budget", 800, "--population", 16, "--replicates", 4,
                      "--design-seed", 1, "--judge", "series", "--simulator", model("steadier"),
                      "--no-plots"])
    if not Check(done.returncode == 0, f"--judge series: exit {done.returncode} {done.stderr}"):
        return
    runs = run_results(d)
    wrong = []
    for r in table(d / "calibration.csv"):
        ident = int(r["candidate"])
        errors = sorted(float(v["r:y"]) for (c, _), v in runs.items() if c == ident)
        n = len(errors)
        want = abs(errors[(n - 1) // 2] + errors[n // 2]) / 2
        if n < 4 or abs(float(r["y"]) - want) > 1e-9 * max(1, want):
            wrong.append((ident, r["y"], want, n))
    Check(not wrong, f"each candidate's error is that of its runs' median: {wrong[:3]}")
    summary = (d / "summary.txt").read_text()
    Check("judge=series" in summary and "of the median series of" in summary,
          f"the summary says how candidates were judged:\n{summary}")
    # The judge is part of the calibration: the same command with the default judge is
    # another calibration, refused in this directory; and a default one records no judge, so
    # that a directory begun before there was a choice goes on.
    record = json.loads((d / "calibration.json").read_text())
    again = calibrate([d, "--method", "nsga2", "--target", work / "half.csv", "--range",
                       "mu=0:1", "--budget", 800, "--population", 16, "--replicates", 4,
                       "--design-seed", 1, "--simulator", model("steadier"), "--no-plots"])
    Check(record["definition"].get("judge") == "series" and again.returncode == 64
          and "judge" in again.stderr, f"another judge is another calibration: {again.stderr}")
    default = json.loads((work / "bowl" / "calibration.json").read_text())
    Check("judge" not in default["definition"],
          f"a calibration of the default judge records none: {default['definition']}")


def colony_case(work, colony):
    # A target of three runs of the colony; NSGA-II and ABC on it, and PSE over its outputs.
    params = work / "true.dat"
    params.write_text("500 500 1200 450\n75 150 260 100\n14 3 55\n")
    files = []
    for seed in (1, 2, 3):
        stats = work / f"s{seed}.csv"
        subprocess.run([colony, "--headless", "--ticks", "600", "--seed", str(seed), "--params",
                        str(params), "--stats", str(stats)], check=True, capture_output=True,
                       cwd=work)
        files.append(stats)
    from sweep_lib.calibrate.target import median_series
    (work / "target.csv").write_text(median_series(files, ["bugs", "hunters"]))
    d = work / "nsga2"
    done = calibrate([d, "--method", "nsga2", "--target", work / "target.csv", "--fit",
                      "bugs,hunters", "--range", "HunterLifeSpan=100:1500", "--range",
                      "SlaveLitter=1:40", "--budget", 240, "--population", 24, "--replicates",
                      2, "--design-seed", 1, "--program", colony])
    if Check(done.returncode == 0, f"colony nsga2: exit {done.returncode}: {done.stderr}"):
        rows = table(d / "calibration.csv")
        Check(all(float(r["HunterLifeSpan"]).is_integer() and 2 <= len(r["seeds"].split()) <= 16
                  for r in rows) and any(len(r["seeds"].split()) > 2 for r in rows),
              "colony takes whole numbers, each candidate two seeds or more (survivors)")
        Check(all(r["failed_runs"] == "0" for r in rows), "no colony run failed")
        Check((d / "series.png").exists() and (d / "front.png").exists(),
              "the target and the best candidate's series are drawn")
        header = (d / "summary.txt").read_text()
        Check("# program_sha256 " in header and "# ticks 600" in header,
              "the summary names the program's hash and the ticks")
    (work / "summary.csv").write_text("column,value\nhunters_died_out,400\ncreated,3000\n")
    d = work / "abc"
    done = calibrate([d, "--method", "abc", "--target", work / "summary.csv", "--log",
                      "--range", "HunterLifeSpan=100:1500", "--budget", 300, "--population",
                      100, "--ticks", 600, "--design-seed", 2, "--program", colony])
    if Check(done.returncode == 0, f"colony abc: exit {done.returncode}: {done.stderr}"):
        posterior = table(d / "posterior.csv")
        Check(len(posterior) == 100 and abs(sum(float(r["weight"]) for r in posterior) - 1)
              < 1e-6, "the posterior: 100 particles whose weights sum to 1")
    d = work / "pse"
    done = calibrate([d, "--method", "pse", "--pattern", "hunters_died_out:0:600:10",
                      "--pattern", "max(total_alive):0:1000:10", "--range",
                      "SlaveLitter=1:40", "--range", "HunterLifeSpan=20:1000", "--ticks", 600,
                      "--budget", 200, "--population", 50, "--design-seed", 3, "--program",
                      colony])
    if Check(done.returncode == 0, f"colony pse: exit {done.returncode}: {done.stderr}"):
        cells = table(d / "patterns.csv")
        Check(len(cells) >= 20 and all(0 <= int(r["hunters_died_out_bin"]) < 10 for r in cells),
              f"pse over hunters_died_out and max(total_alive): {len(cells)} cells")


def bad_input(work, colony):
    (work / "obs.csv").write_text("mean,1.5\n")
    (work / "series.csv").write_text("tick,bugs\n1,3\n2,4\n")
    (work / "other").mkdir()
    (work / "other" / "theirs.txt").write_text("not ours\n")
    normal = ["--simulator", model("normal"), "--range", "mu=-5:5"]
    cases = [
        ("a target without the fitted column", 65,
         ["--method", "abc", "--target", work / "obs.csv", "--fit", "median"] + normal),
        ("a series without the fitted column", 65,
         ["--method", "nsga2", "--target", work / "series.csv", "--fit", "hunters",
          "--range", "SlaveLitter=1:9"]),
        ("a series target without --fit", 64,
         ["--method", "nsga2", "--target", work / "series.csv", "--range", "SlaveLitter=1:9"]),
        ("--ticks-fit beyond the target", 65,
         ["--method", "nsga2", "--target", work / "series.csv", "--fit", "bugs", "--ticks-fit",
          "1:5", "--range", "SlaveLitter=1:9"]),
        ("a range below 0 for colony", 64,
         ["--method", "nsga2", "--target", work / "series.csv", "--fit", "bugs", "--range",
          "SlaveLitter=-3:9"]),
        ("a range beyond 16 bits", 64,
         ["--method", "nsga2", "--target", work / "series.csv", "--fit", "bugs", "--range",
          "HunterLifeSpan=10:40000"]),
        ("an unknown colony parameter", 64,
         ["--method", "nsga2", "--target", work / "series.csv", "--fit", "bugs", "--range",
          "Speed=1:9"]),
        ("LO not below HI", 64,
         ["--method", "abc", "--target", work / "obs.csv", "--simulator", model("normal"),
          "--range", "mu=5:5"]),
        ("a budget below one generation", 64,
         ["--method", "abc", "--target", work / "obs.csv", "--population", 100,
          "--replicates", 2, "--budget", 199] + normal),
        ("a pattern that is not one", 64,
         ["--method", "pse", "--pattern", "sum(bugs):0:9:3", "--range", "SlaveLitter=1:9"]),
        ("--max-seeds below --replicates", 64,
         ["--method", "nsga2", "--target", work / "obs.csv", "--replicates", 3, "--max-seeds",
          2, "--budget", 2000] + normal),
        ("--final-seeds below --max-seeds", 64,
         ["--method", "nsga2", "--target", work / "obs.csv", "--max-seeds", 6, "--final-seeds",
          4, "--budget", 2000] + normal),
        ("no room for the last round's seeds", 64,
         ["--method", "nsga2", "--target", work / "obs.csv", "--budget", 150] + normal),
        ("--judge series for pse", 64,
         ["--method", "pse", "--pattern", "mean:0:9:3", "--judge", "series"] + normal),
        ("an unknown --judge", 64,
         ["--method", "nsga2", "--target", work / "obs.csv", "--judge", "mean",
          "--budget", 2000] + normal),
        ("--max-seeds for abc", 64,
         ["--method", "abc", "--target", work / "obs.csv", "--max-seeds", 4] + normal),
        ("a simulator that always fails", 65,
         ["--method", "abc", "--target", work / "obs.csv", "--simulator", model("fail"),
          "--range", "mu=-5:5"]),
        ("a simulator that prints garbage", 65,
         ["--method", "abc", "--target", work / "obs.csv", "--simulator", model("garbage"),
          "--range", "mu=-5:5"]),
        ("a simulator without the fitted output", 65,
         ["--method", "abc", "--target", work / "obs.csv", "--simulator", model("missing"),
          "--range", "mu=-5:5"]),
        ("a simulator fitted to a series", 64,
         ["--method", "nsga2", "--target", work / "series.csv", "--fit", "bugs"] + normal),
        ("a missing target", 64,
         ["--method", "abc", "--target", work / "none.csv"] + normal),
    ]
    for what, code, args in cases:
        d = work / "new"
        budget = [] if "--budget" in args else ["--budget", 200]
        done = calibrate([d] + args + budget + ["--population", 100] * ("--population" not in
                                                                        args))
        lines = done.stderr.strip().splitlines()
        Check(done.returncode == code and len(lines) == 1 and lines[0].startswith("calibrate: "),
              f"{what}: exit {done.returncode} (wanted {code}), stderr {done.stderr!r}")
        Check(not d.exists(), f"{what}: nothing is written")
        shutil.rmtree(d, ignore_errors=True)
    # A directory of something else, and one of another calibration.
    done = calibrate([work / "other", "--method", "abc", "--target", work / "obs.csv",
                      "--budget", 200, "--population", 100] + normal)
    Check(done.returncode == 64 and (work / "other" / "theirs.txt").exists()
          and len(os.listdir(work / "other")) == 1,
          f"another's directory is refused and left as it was: {done.stderr!r}")
    d = work / "mine"
    first = calibrate([d, "--method", "abc", "--target", work / "obs.csv", "--budget", 200,
                       "--population", 100, "--design-seed", 1] + normal)
    again = calibrate([d, "--method", "abc", "--target", work / "obs.csv", "--budget", 400,
                       "--population", 100, "--design-seed", 1] + normal)
    Check(first.returncode == 0 and again.returncode == 64 and "budget" in again.stderr,
          f"another calibration in the directory is refused: {again.stderr!r}")
    # Some runs fail, some print garbage: counted and said, never a distance.
    d = work / "flaky"
    done = calibrate([d, "--method", "abc", "--target", work / "obs.csv", "--budget", 400,
                      "--population", 100, "--design-seed", 4, "--simulator", model("flaky"),
                      "--range", "mu=-5:5"])
    if Check(done.returncode == 0, f"a flaky simulator: exit {done.returncode} {done.stderr}"):
        rows = table(d / "calibration.csv")
        failed = [r for r in rows if r["failed_runs"] == "1"]
        Check(all(r["distance"] == "" and r["accepted"] == "no" for r in failed)
              and 0.25 * len(rows) < len(failed) < 0.55 * len(rows),
              f"failed runs have no distance and are never kept: {len(failed)} of {len(rows)}")
        Check(f"{len(failed)} of {len(rows)} runs failed" in done.stderr,
              f"the failures are said: {done.stderr!r}")
        summary = (d / "summary.txt").read_text()
        Check("exit 3" in summary and "'mean is nine'" in summary,
              f"the summary gives the reasons:\n{summary}")


def resume(work, colony):
    """A calibration killed at moments spread over its run, run again until done, ends with the
    files of one never stopped; so does one on GNU parallel with other --jobs."""
    (work / "obs.csv").write_text("mean,1.5\n")
    for method, extra in (("abc", ["--target", work / "obs.csv", "--population", 60]),
                          ("nsga2", ["--target", work / "obs.csv", "--population", 24,
                                     "--replicates", 3]),
                          ("nsga2", ["--target", work / "obs.csv", "--population", 24,
                                     "--replicates", 3, "--judge", "series"])):
        base = ["--method", method, "--range", "mu=-5:5", "--budget", 480, "--design-seed", 9,
                "--simulator", model("normal")] + extra
        label = method + ("-series" if "--judge" in extra else "")
        whole = work / f"{label}-whole"
        started = time.monotonic()
        done = calibrate([whole, "--jobs", 4] + base)
        took = time.monotonic() - started
        if not Check(done.returncode == 0, f"{method}: exit {done.returncode} {done.stderr}"):
            continue
        cut = work / f"{label}-cut"
        kills = 0
        for attempt in range(40):
            process = subprocess.Popen(["/usr/bin/python3"] + TOOL + [str(cut), "--jobs", "3"]
                                       + [str(a) for a in base],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(took * (0.1 + 0.05 * (attempt % 5)))
            if process.poll() is not None:
                break
            process.send_signal(signal.SIGKILL if attempt % 2 else signal.SIGTERM)
            code = process.wait()
            kills += 1
            Check(code in (-signal.SIGKILL, -signal.SIGTERM, 143, 0),
                  f"{method}: a stopped run's exit {code}")
        Check(kills >= 2 and process.returncode == 0,
              f"{method}: killed {kills} times, then done ({process.returncode})")
        other = work / f"{label}-parallel"
        done = calibrate([other, "--engine", "parallel", "--jobs", 6] + base)
        Check(done.returncode == 0, f"{method} on parallel: {done.stderr}")
        name = "posterior.csv" if method == "abc" else "front.csv"
        for f in OUTPUTS + (name,):
            a = (whole / f).read_bytes()
            Check((cut / f).exists() and (cut / f).read_bytes() == a,
                  f"{method}: {f} of the killed calibration is the whole one's")
            Check((other / f).exists() and (other / f).read_bytes() == a,
                  f"{method}: {f} on GNU parallel is the local one's")
        for d in (cut, other):
            for f in OUTPUTS + (name,):
                if (d / f).exists() and (d / f).read_bytes() != (whole / f).read_bytes():
                    pairs = zip((whole / f).read_text().splitlines(),
                                (d / f).read_text().splitlines())
                    first = next(((a, b) for a, b in pairs if a != b), None)
                    print(f"{d.name}/{f}: first line that differs: {first}", file=sys.stderr)
        record = json.loads((cut / "calibration.json").read_text())
        Check(len(record["commands"]) >= 3, "calibration.json keeps every command run there")


def slurm(work, colony):
    """On a one-node cluster of its own: each round a job array, the same files as on this
    machine."""
    cluster = work / "cluster"
    os.chmod(work, 0o711)  # munged wants every directory on its socket's path searchable
    started = subprocess.run([str(ROOT / "tools" / "slurm_cluster.sh"), "start", str(cluster)],
                             capture_output=True, text=True,
                             env=dict(os.environ, NODE_CPUS="8"))
    if not Check(started.returncode == 0, f"the cluster did not start: {started.stderr}"):
        return
    try:
        env = dict(os.environ, SLURM_CONF=str(cluster / "slurm" / "slurm.conf"))
        (work / "obs.csv").write_text("mean,1.5\n")
        base = ["--method", "abc", "--range", "mu=-5:5", "--budget", 200, "--design-seed", 9,
                "--simulator", model("normal"), "--target", work / "obs.csv", "--population",
                40]
        local = calibrate([work / "local"] + base)
        queued = calibrate([work / "slurm", "--engine", "slurm", "--tasks", 4, "--jobs", 2]
                           + base, env=env)
        if Check(local.returncode == 0 and queued.returncode == 0,
                 f"abc here and on Slurm: {local.stderr} / {queued.stderr}"):
            for f in OUTPUTS + ("posterior.csv",):
                Check((work / "slurm" / f).read_bytes() == (work / "local" / f).read_bytes(),
                      f"{f} on Slurm is this machine's")
            Check(any((work / "slurm" / "logs").glob("task-*.log")), "the tasks' logs are kept")
        requeued(work, env)
    finally:
        subprocess.run([str(ROOT / "tools" / "slurm_cluster.sh"), "stop", str(cluster)],
                       capture_output=True, text=True)


def scontrol(args, env):
    return subprocess.run(["scontrol"] + args, capture_output=True, text=True, env=env)


def task_states(array, env):
    return re.findall(r"JobState=(\w+)", scontrol(["show", "job", array], env).stdout)


def requeued(work, env):
    """A round's array stopped by SIGTERM midway (as a cancelled or preempted job is) and
    requeued: its tasks keep the runs they finished and run the rest, the search goes on (the
    same command run again, if the first had ended in the meantime), and its files are those of
    a calibration never stopped."""
    base = ["--method", "abc", "--range", "mu=-5:5", "--budget", 48, "--design-seed", 4,
            "--simulator", model("gated"), "--target", work / "obs.csv", "--population", 16]
    local = calibrate([work / "gated-local"] + base)
    if not Check(local.returncode == 0, f"the gated model here: {local.stderr}"):
        return
    gate = work / "gate"
    gate.mkdir()
    # Round 0's 16 runs and 4 of round 1's 20 pass; the rest of round 1 waits at the gate.
    env = dict(env, CALIBRATE_GATE=str(gate), CALIBRATE_GATE_AFTER="20")
    d = work / "gated-slurm"
    args = ["/usr/bin/python3"] + TOOL + [str(a) for a in [d, "--engine", "slurm", "--tasks", 4,
                                                           "--jobs", 2] + base]
    first = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                             env=env)
    record = d / "slurm" / "r0001.job"

    def midway():
        done = len(list((d / "runs" / "r0001").glob("*.txt")))
        ident = record.read_text().strip() if record.exists() else ""
        if not (ident.isdigit() and done == 4):
            return False
        # Each task has said what it runs: it has started and takes SIGTERM as a stop.
        logs = [f.read_text() for f in (d / "logs").glob(f"task-{ident}_*.log")]
        return (len(logs) == 4 and all("to run" in text for text in logs)
                and task_states(ident, env).count("RUNNING") == 4)

    if not WaitFor(midway, 180, "round 1's four tasks running, 4 of its runs done"):
        (gate / "open").touch()
        first.kill()
        first.wait()
        return
    array = record.read_text().strip()
    cancel = subprocess.run(["scancel", "--signal=TERM", "--full", array], env=env,
                            capture_output=True, text=True)
    Check(cancel.returncode == 0, f"scancel: {cancel.stderr}")
    # A run the signal reached ends with it and is not kept; one it missed (started as the
    # signal came) passes the gate and ends; no task starts another.
    (gate / "open").touch()
    WaitFor(lambda: task_states(array, env) and all(
        s not in ("RUNNING", "COMPLETING", "PENDING") for s in task_states(array, env)), 60,
        "the tasks ending after SIGTERM")
    states = task_states(array, env)
    done = len(list((d / "runs" / "r0001").glob("*.txt")))
    Check(states == ["FAILED"] * 4 and 4 <= done < 20,
          f"stopped midway: tasks {states}, {done} of round 1's 20 runs kept")
    Check(scontrol(["requeue", array], env).returncode == 0, "scontrol requeue failed")
    # Slurm holds a requeued job back for a while; a few seconds are enough on one node.
    scontrol(["update", f"JobId={array}", "StartTime=now+3"], env)
    try:
        code = first.wait(timeout=300)
    except subprocess.TimeoutExpired:
        first.kill()
        code = first.wait()
    said = first.stderr.read()
    if code == 1:
        # It saw the array end before the requeue: run again, it waits for the requeued array
        # and goes on.
        again = subprocess.run(args, capture_output=True, text=True, env=env, timeout=300)
        code, said = again.returncode, said + again.stderr
    if not Check(code == 0, f"the requeued calibration: exit {code}: {said}"):
        return
    for f in OUTPUTS + ("posterior.csv",):
        Check((d / f).read_bytes() == (work / "gated-local" / f).read_bytes(),
              f"{f} of the requeued calibration is the one never stopped")
    logs = "".join(f.read_text() for f in (d / "logs").glob(f"task-{array}_*.log"))
    Check(logs.count("stopped by SIGTERM") == 4 and re.search(r", [1-4] done before", logs),
          f"the tasks stopped, and requeued ran what was left:\n{logs}")
    failed = [r for r in table(d / "calibration.csv") if r["failed_runs"] != "0"]
    Check(not failed, f"no run ended by the signal is kept as failed: {failed[:2]}")


def main():
    mode, colony = sys.argv[1], str(Path(sys.argv[2]).resolve())
    if mode == "resume" and shutil.which("parallel") is None:
        print("GNU parallel is not installed", file=sys.stderr)
        return 77
    if mode == "slurm" and (os.geteuid() != 0 or shutil.which("sbatch") is None):
        print("skipped: the Slurm test starts its own cluster, which needs root and slurm-wlm",
              file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory() as scratch:
        {"known": known, "colony": colony_case, "input": bad_input, "resume": resume,
         "slurm": slurm}[mode](Path(scratch), colony)
    return Verdict()


if __name__ == "__main__":
    sys.exit(main())
