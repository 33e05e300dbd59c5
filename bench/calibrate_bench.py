#!/usr/bin/python3
"""Figures of the calibration tools, printed (no timed tests).

  calibrate_bench.py recovery [--seeds 5] [--budget 10000] [--replicates 2] [--jobs 12]
                             [--judge runs|series] [--no-log]
      a target made by colony itself (the median series of 8 seeds at known values of four
      parameters, 2000 ticks); NSGA-II's best compromise against the truth for each
      calibration seed, then ABC-SMC's 90 % intervals; the wall time of each.
  calibrate_bench.py landscape [--probe-seeds 16] [--groups 1] [--step 0.1] [--steps 4]
                              [--slice Name,...] [--point Name=V,...]
      the same target: a slice through the truth for each parameter (the others at the truth,
      steps of a tenth of its range), each point on new seeds, judged four ways (JUDGES) with
      three sets of fitted columns, raw and log: where each puts its minimum, and how far a
      judgement of the truth moves between groups of its seeds.
  calibrate_bench.py exploration [--seeds 5] [--budget 5000] [--jobs 12]
      the cells of a (hunters_died_out, max(total_alive)) grid that PSE and an LHS of the
      same runs reach, for each design seed.
  calibrate_bench.py posterior [--targets 100]
      ABC-SMC's coverage and error against an exact normal posterior, over many targets.
"""

import argparse
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))

from sweep_lib.calibrate import explore_lhs, explore_pse, fit_abc, fit_nsga2  # noqa: E402
from sweep_lib.calibrate.target import median_series  # noqa: E402

COLONY = ROOT / "build" / "release" / "bin" / "colony"
BASE = [500, 500, 1200, 600, 75, 150, 200, 100, 20, 3, 40]
NAMES = ["BugLifeSpan", "CubLifeSpan", "SlaveLifeSpan", "HunterLifeSpan", "SlaveMatureAge",
         "HunterMatureAge", "SlaveGestation", "HunterGestation", "SlaveLitter", "HunterLitter",
         "HunterSightRange"]
TRUTH = {"HunterLifeSpan": 800, "HunterSightRange": 60, "SlaveGestation": 250, "SlaveLitter": 15}
RANGES = {"HunterLifeSpan": (100, 1500), "HunterSightRange": (5, 150),
          "SlaveGestation": (50, 500), "SlaveLitter": (2, 40)}
FIT = ["bugs", "cubs", "slaves", "hunters"]


def make_target(work: Path, ticks: int, columns=FIT, seeds: int = 8) -> Path:
    values = list(BASE)
    for name, value in TRUTH.items():
        values[NAMES.index(name)] = value
    params = work / "truth.dat"
    params.write_text(" ".join(map(str, values[:4])) + "\n" + " ".join(map(str, values[4:8]))
                      + "\n" + " ".join(map(str, values[8:])) + "\n")
    files = []
    for seed in range(1, seeds + 1):
        stats = work / f"truth-{seed}.csv"
        subprocess.run([str(COLONY), "--headless", "--ticks", str(ticks), "--seed", str(seed),
                        "--params", str(params), "--stats", str(stats)], check=True,
                       capture_output=True, cwd=work)
        files.append(stats)
    target = work / "target.csv"
    target.write_text(median_series(files, list(columns)))
    return target


def _load() -> str:
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def recovery(o: argparse.Namespace) -> None:
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        target = make_target(work, o.ticks, seeds=o.target_seeds)
        print(f"target: the median of {o.target_seeds} seeds; "
              f"truth {TRUTH}; ranges {RANGES}; fit {','.join(FIT)} "
              f"({'log' if o.log else 'raw'}), judge {o.judge}, {o.ticks} ticks; "
              f"budget {o.budget}, replicates {o.replicates}, jobs {o.jobs}")
        hits = 0
        for seed in range(o.first_seed, o.first_seed + o.seeds):
            started = time.monotonic()
            r = fit_nsga2(RANGES, target, o.budget, fit=FIT, log=o.log, judge=o.judge,
                          replicates=o.replicates,
                          population=o.population, design_seed=seed, jobs=o.jobs,
                          max_seeds=o.max_seeds, final_seeds=o.final_seeds,
                          directory=work / f"nsga2-{seed}")
            took = time.monotonic() - started
            best = r.summary["best"]
            off = {n: abs(best[n] - TRUTH[n]) / (RANGES[n][1] - RANGES[n][0]) for n in TRUTH}
            ok = all(v <= 0.1 for v in off.values())
            hits += ok
            runs = sum(len(str(s).split()) for s in r.candidates["seeds"])
            print(f"nsga2 seed {seed}: {runs} runs in {took:.0f} s (load {_load()}); "
                  f"best {best} on {r.summary['best_seeds']} seeds; off by "
                  + ", ".join(f"{n} {100 * v:.0f} %" for n, v in off.items())
                  + ("  WITHIN 10 %" if ok else ""), flush=True)
            if "spans" in r.summary:
                print(f"  {r.summary['alike']} candidates alike: spans "
                      + ", ".join(f"{n} {100 * v:.0f} %" for n, v in r.summary["spans"].items()),
                      flush=True)
        print(f"nsga2: best compromise within 10 % of each range in {hits} of {o.seeds} seeds")
        if o.abc_budget:
            started = time.monotonic()
            r = fit_abc(RANGES, target, o.abc_budget, fit=FIT, log=o.log, judge=o.judge,
                        population=o.abc_population, design_seed=1, jobs=o.jobs,
                        directory=work / "abc")
            took = time.monotonic() - started
            print(f"abc: {o.abc_budget} runs in {took:.0f} s")
            for line in r.lines:
                print("  " + line)
            for n, s in r.summary["parameters"].items():
                print(f"abc {n}: truth {TRUTH[n]} "
                      f"{'inside' if s['low'] <= TRUTH[n] <= s['high'] else 'OUTSIDE'} "
                      f"[{s['low']:g}, {s['high']:g}]"
                      + ("" if s["identified"] else " (wide: not identified)"))


JUDGES = ("runs", "median", "mean", "unbiased")
COLUMN_SETS = {"counts": FIT, "counts+events": FIT + ["created", "kill_marks"],
               "events": ["created", "kill_marks"]}


def judge_all(runs, target_series, scales, columns, log):
    """One point's distance under each judge: `runs` the median over its seeds of each seed's
    distance (what nsga2 does by default); `median`, `mean` the distance of the seeds' median or
    mean series; `unbiased` the squared error of the mean series less the mean's own variance
    (an unbiased estimate of the squared bias: a steadier point gains nothing), as a root with
    its sign."""
    import numpy as np
    f = np.log1p if log else (lambda a: np.asarray(a, dtype=float))
    per_seed = np.zeros(len(runs))
    out = {"median": 0.0, "mean": 0.0, "unbiased": 0.0}
    for c in columns:
        x = f(np.array([r.series[c] for r in runs], dtype=float))
        y = f(np.array(target_series[c], dtype=float))
        s2 = scales[c] ** 2
        per_seed += ((x - y) ** 2).mean(axis=1) / s2
        out["median"] += ((np.median(x, axis=0) - y) ** 2).mean() / s2
        mean = x.mean(axis=0)
        out["mean"] += ((mean - y) ** 2).mean() / s2
        out["unbiased"] += (((mean - y) ** 2).mean()
                            - x.var(axis=0, ddof=1).mean() / len(runs)) / s2
    out["runs"] = float(np.median(np.sqrt(per_seed)))
    for k in ("median", "mean", "unbiased"):
        out[k] = float(np.sign(out[k]) * np.sqrt(abs(out[k])))
    return out


def landscape(o: argparse.Namespace) -> None:
    from concurrent.futures import ThreadPoolExecutor

    import numpy as np

    from sweep_lib.calibrate.simulator import ColonySimulator, read_base
    from sweep_lib.calibrate.target import read_target
    from sweep_lib.definition import DEFAULT_BASE
    columns = sorted({c for cs in COLUMN_SETS.values() for c in cs}, key=(FIT + [
        "created", "kill_marks"]).index)
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        target = read_target(make_target(work, o.ticks, columns, o.target_seeds), columns, None)
        simulator = ColonySimulator(program=COLONY, ticks=o.ticks, base=read_base(DEFAULT_BASE),
                                    series_columns=tuple(columns))
        scales = {}
        for log in (False, True):
            f = np.log1p if log else (lambda a: np.asarray(a, dtype=float))
            scales[log] = {c: float(np.std(f(np.array(target.series[c], dtype=float)))) or 1.0
                           for c in columns}
        cache = {}

        def at(point):
            key = tuple(sorted(point.items()))
            if key not in cache:
                with ThreadPoolExecutor(o.jobs) as pool:
                    cache[key] = list(pool.map(lambda s: simulator.run(point, 1000 + s, work / "w"),
                                               range(o.probe_seeds)))
            return cache[key]

        print(f"target: the median of {o.target_seeds} seeds; "
              f"truth {TRUTH}; ranges {RANGES}; {o.ticks} ticks; a slice through the truth per "
              f"parameter in steps of {100 * o.step:g} % of its range; {o.probe_seeds} new seeds "
              "a point (not the target's). Judges: " + "; ".join(JUDGES) + ". The argmin is "
              "marked *; 'ok' when it lies within 10 % of the range of the truth.", flush=True)
        if o.point:
            # Points found elsewhere (a best compromise, say) beside the truth, on new seeds.
            points = {"truth": dict(TRUTH)}
            for text in o.point:
                points[text] = {n: float(v) for n, v in (p.split("=") for p in text.split(","))}
            for set_name in ("counts",):
                for log in (False, True):
                    for label, point in points.items():
                        runs = at(point)
                        t = judge_all(runs, target.series, scales[log], COLUMN_SETS[set_name],
                                      log)
                        size = len(runs) // o.groups
                        spread = [judge_all(runs[g * size:(g + 1) * size], target.series,
                                            scales[log], COLUMN_SETS[set_name], log)["median"]
                                  for g in range(o.groups)]
                        print(f"  {set_name} {'log' if log else 'raw'} {label}: "
                              + ", ".join(f"{j} {t[j]:.2f}" for j in JUDGES)
                              + (f"; median over {o.groups} groups of {size} seeds "
                                 + " ".join(f"{v:.2f}" for v in spread)
                                 if o.groups > 1 else ""), flush=True)
            if not o.slice:
                return
        names = o.slice.split(",") if o.slice else list(RANGES)
        hits = {}
        for name in names:
            low, high = RANGES[name]
            offsets = [k for k in range(-o.steps, o.steps + 1)
                       if low <= TRUTH[name] + k * o.step * (high - low) <= high]
            points = []
            for k in offsets:
                p = dict(TRUTH)
                p[name] = round(TRUTH[name] + k * o.step * (high - low))
                points.append(p)
            runs = [at(p) for p in points]
            print(f"{name}: " + " ".join(f"{p[name]:>7}" for p in points), flush=True)
            for set_name, cols in COLUMN_SETS.items():
                for log in (True, False):
                    table = [judge_all(r, target.series, scales[log], cols, log) for r in runs]
                    truth_runs = runs[offsets.index(0)]
                    size = len(truth_runs) // o.groups
                    groups = [judge_all(truth_runs[g * size:(g + 1) * size], target.series,
                                        scales[log], cols, log) for g in range(o.groups)]
                    for judge in JUDGES:
                        row = [t[judge] for t in table]
                        best = int(np.argmin(row))
                        ok = abs(offsets[best]) * o.step <= 0.1 + 1e-9
                        hits.setdefault((set_name, log, judge), []).append(ok)
                        cells = " ".join(f"{v:6.2f}{'*' if i == best else ' '}"
                                         for i, v in enumerate(row))
                        noise = (f"  truth's sd over {o.groups} groups of {size} seeds "
                                 f"{np.std([g[judge] for g in groups], ddof=1):.2f}"
                                 if o.groups > 1 else "")
                        print(f"  {set_name:13s} {'log' if log else 'raw'} {judge:8s} {cells}"
                              f"  {'ok ' if ok else 'OFF'}{noise}", flush=True)
        print("argmin within 10 % of the truth, parameters of " + ",".join(names) + ":")
        for (set_name, log, judge), oks in hits.items():
            print(f"  {set_name:13s} {'log' if log else 'raw'} {judge:8s} {sum(oks)} of "
                  f"{len(oks)}")


def exploration(o: argparse.Namespace) -> None:
    patterns = [f"hunters_died_out:0:{o.ticks}:50", "max(total_alive):0:15000:50"]
    ranges = {"HunterLifeSpan": (1, 2000), "SlaveGestation": (1, 2000), "SlaveLitter": (1, 60),
              "HunterSightRange": (1, 200)}
    print(f"ranges {ranges}, grid {' x '.join(patterns)}, {o.ticks} ticks", flush=True)
    ratios = []
    for seed in range(o.first_seed, o.first_seed + o.seeds):
        found = {}
        for name, method in (("pse", explore_pse), ("lhs", explore_lhs)):
            if name not in o.methods.split(","):
                continue
            started = time.monotonic()
            r = method(ranges, patterns, o.budget, ticks=o.ticks, design_seed=seed, jobs=o.jobs)
            found[name] = r.summary["cells"]
            print(f"seed {seed} {name}: {found[name]} of {r.summary['grid_cells']} cells in "
                  f"{o.budget} runs ({time.monotonic() - started:.0f} s, load {_load()})",
                  flush=True)
        if len(found) == 2:
            ratios.append(found["pse"] / max(found["lhs"], 1))
            print(f"seed {seed}: pse / lhs = {ratios[-1]:.3f}", flush=True)
    if ratios:
        print(f"pse / lhs over {len(ratios)} seeds: min {min(ratios):.3f}, "
              f"max {max(ratios):.3f}")


def posterior(o: argparse.Namespace) -> None:
    import numpy as np
    from scipy.stats import truncnorm
    sd = 1 / np.sqrt(20)

    def model(p: dict, seed: int) -> dict:
        return {"mean": float(np.random.default_rng(seed).normal(p["mu"], sd))}

    rng = np.random.default_rng(7)
    covered, errors = 0, []
    for k in range(o.targets):
        truth = rng.uniform(-10, 10)
        observed = rng.normal(truth, sd)
        mu = fit_abc({"mu": (-10, 10)}, {"mean": observed}, 40000, simulator=model,
                     population=1000, design_seed=1000 + k).summary["parameters"]["mu"]
        a, b = (-10 - observed) / sd, (10 - observed) / sd
        errors.append(abs(mu["mean"] - truncnorm.mean(a, b, loc=observed, scale=sd))
                      / truncnorm.std(a, b, loc=observed, scale=sd))
        covered += mu["low"] <= truth <= mu["high"]
    print(f"abc on {o.targets} targets (40000 runs, 1000 particles each): 90 % intervals cover "
          f"the truth in {covered} ({100 * covered / o.targets:.1f} %); posterior mean error "
          f"median {np.median(errors):.3f}, max {max(errors):.3f} posterior sd")


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("figure", choices=["recovery", "landscape", "exploration", "posterior"])
    p.add_argument("--seeds", type=int, default=5)
    p.add_argument("--budget", type=int)
    p.add_argument("--replicates", type=int, default=2)
    p.add_argument("--population", type=int, default=48)
    p.add_argument("--max-seeds", type=int, help="nsga2's --max-seeds (default the tool's)")
    p.add_argument("--final-seeds", type=int, help="nsga2's --final-seeds")
    p.add_argument("--first-seed", type=int, default=1,
                   help="recovery, exploration: the first design seed")
    p.add_argument("--judge", default="runs", choices=["runs", "series"],
                   help="recovery: how nsga2 and abc judge a candidate of several seeds")
    p.add_argument("--no-log", dest="log", action="store_false",
                   help="recovery: compare the counts themselves, not log(1 + x)")
    p.add_argument("--abc-budget", type=int, default=10000)
    p.add_argument("--abc-population", type=int, default=500)
    p.add_argument("--ticks", type=int, default=2000)
    p.add_argument("--jobs", type=int, default=12)
    p.add_argument("--targets", type=int, default=100)
    p.add_argument("--probe-seeds", type=int, default=16, help="landscape: seeds a point")
    p.add_argument("--step", type=float, default=0.1,
                   help="landscape: the step of a slice, a share of the range")
    p.add_argument("--steps", type=int, default=4, help="landscape: steps each side of the truth")
    p.add_argument("--groups", type=int, default=1,
                   help="landscape: also judge the truth on this many disjoint groups of its "
                   "seeds, to show the noise of a judgement")
    p.add_argument("--target-seeds", type=int, default=8,
                   help="landscape, recovery: the target is the median series of this many seeds "
                   "(1 on; the documented recovery: 8)")
    p.add_argument("--point", action="append", default=[], metavar="Name=V,...",
                   help="landscape: judge this point beside the truth instead of the slices "
                   "(with --slice, both); repeatable")
    p.add_argument("--slice", default="", help="landscape: the parameters to slice (default all)")
    p.add_argument("--methods", default="pse,lhs", help="exploration: pse, lhs or both")
    p.add_argument("--truth", default="", metavar="Name=V,...",
                   help="recovery, landscape: other true values for some of the four parameters")
    o = p.parse_args()
    for item in filter(None, o.truth.split(",")):
        name, _, value = item.partition("=")
        if name not in TRUTH:
            p.error(f"--truth: {name} is not one of {', '.join(TRUTH)}")
        low, high = RANGES[name]
        if not low <= int(value) <= high:
            p.error(f"--truth: {name}={value} is outside its range {low}..{high}")
        TRUTH[name] = int(value)
    if o.budget is None:
        o.budget = 10000 if o.figure == "recovery" else 5000
    {"recovery": recovery, "landscape": landscape, "exploration": exploration,
     "posterior": posterior}[o.figure](o)


if __name__ == "__main__":
    main()
