#!/usr/bin/python3
"""tools/sweep's designs and their analysis, end to end through the command line.

The estimators are held to functions whose answers are known: the Ishigami function's Sobol
indices (N = 4096: within 0.03, and the 95 % intervals cover them) and a function with known
elementary effects for Morris. The designs must have the structure the analysis relies on, be
reproducible from their seed, and bad input is one line and an exit code. With the built colony:
the analysis of a real sweep's directory, and its heatmap.
  sweep_design_test.py COLONY_BIN
"""

import csv
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from checks import Check, Verdict  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
TOOL = os.path.join(ROOT, "tools", "sweep")


def Sweep(args, cwd=None, stdin=None):
    return subprocess.run([TOOL] + args, capture_output=True, text=True, cwd=cwd, input=stdin)


def Design(args):
    said = Sweep(["design"] + args)
    if said.returncode != 0:
        raise AssertionError(f"design {args}: {said.stderr}")
    lines = said.stdout.splitlines()
    notes = [l for l in lines if l.startswith("#")]
    table = list(csv.reader(l for l in lines if not l.startswith("#")))
    return said.stdout, notes, table[0], numpy.array(table[1:], dtype=float)


def Analyze(args):
    said = Sweep(["analyze"] + args)
    if said.returncode != 0:
        raise AssertionError(f"analyze {args}: exit {said.returncode}: {said.stderr}")
    lines = said.stdout.splitlines()
    rows = list(csv.DictReader(l for l in lines if not l.startswith("#")))
    return [l for l in lines if l.startswith("#")], {r["parameter"]: r for r in rows}


def WithOutput(design_text, header, values, extra=None):
    """The design's table with an output column `y` (and more columns) added."""
    lines = design_text.splitlines()
    notes = [l for l in lines if l.startswith("#")]
    rows = [l for l in lines if not l.startswith("#")][1:]
    names = ",".join(header + ["y"] + list(extra or {}))
    body = []
    for i, (row, value) in enumerate(zip(rows, values)):
        more = [str(v[i]) for v in (extra or {}).values()]
        body.append(",".join([row, value] + more))
    return "\n".join(notes + [names] + body) + "\n"


def PngSize(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def Ishigami(tmp):
    """S1 = 0.314, 0.442, 0.000 and ST = 0.558, 0.442, 0.244 for a = 7, b = 0.1."""
    text, notes, header, table = Design(["--design", "sobol", "--samples", "4096",
                                         "--design-seed", "19"] +
                                        [f"--range=x{i}=-31416:31416" for i in (1, 2, 3)])
    Check(len(table) == 4096 * 5 and header == ["point", "x1", "x2", "x3"],
          f"the Sobol design of N = 4096 and 3 parameters has {len(table)} points")
    x = table[:, 1:] / 1e4  # -pi..pi
    y = numpy.sin(x[:, 0]) + 7 * numpy.sin(x[:, 1]) ** 2 + 0.1 * x[:, 2] ** 4 * numpy.sin(x[:, 0])
    path = os.path.join(tmp, "ishigami.csv")
    with open(path, "w") as f:
        f.write(WithOutput(text, header, [repr(v) for v in y]))
    picture = os.path.join(tmp, "ishigami.png")
    said_notes, rows = Analyze(["--points", path, "--output", "y", "--plot", picture])
    known = {"x1": (0.3139, 0.5576), "x2": (0.4424, 0.4424), "x3": (0.0, 0.2437)}
    for name, (s1, st) in known.items():
        r = {k: float(v) for k, v in rows[name].items() if k != "parameter"}
        Check(abs(r["S1"] - s1) <= 0.03 and abs(r["ST"] - st) <= 0.03,
              f"Ishigami {name}: S1 {r['S1']} (known {s1}), ST {r['ST']} (known {st})")
        Check(r["S1_low"] <= s1 <= r["S1_high"] and r["ST_low"] <= st <= r["ST_high"],
              f"Ishigami {name}: the intervals {r['S1_low']}..{r['S1_high']}, "
              f"{r['ST_low']}..{r['ST_high']} do not cover {s1}, {st}")
    Check(any("runs per point: 1" in n for n in said_notes), f"notes: {said_notes}")
    Check(PngSize(picture) is not None, "no PNG of the indices")

    # Replicates of a deterministic model change nothing: no noise to take out, no seed row.
    lines = text.splitlines()
    body = [l for l in lines if not l.startswith("#")][1:]
    twice = [l for l in lines if l.startswith("#")] + ["point,x1,x2,x3,y"]
    twice += [f"{row},{v!r}" for row, v in zip(body, y)] * 2
    doubled = os.path.join(tmp, "twice.csv")
    with open(doubled, "w") as f:
        f.write("\n".join(twice) + "\n")
    notes2, rows2 = Analyze(["--points", doubled, "--output", "y"])
    Check(all(abs(float(rows2[n]["S1"]) - float(rows[n]["S1"])) < 1e-9 for n in known),
          "two equal replicates a point do not give the indices of one")
    Check(any("runs per point: 2" in n for n in notes2), f"replicates' notes: {notes2}")
    Check(rows2.get("seed", {}).get("ST") == "0.0000" and
          any(n.startswith("# noise_share 0.0000") for n in notes2),
          f"a model without noise: the seed's row {rows2.get('seed')}")
    print("ok: Ishigami's indices within 0.03 at N = 4096, covered by their intervals")


def Noise(tmp):
    """A linear model with seed noise of the signal's variance, 4 seeds a point (one seed shared
    by every point, as a sweep's common random numbers are, plus noise of each run): the indices
    are those of the mean response, 1/14, 4/14 and 9/14, not inflated by the noise (averaging
    first gave ST summing to about 1.4), and the seed's share is a half."""
    text, notes, header, table = Design(["--design", "sobol", "--samples", "2048",
                                         "--design-seed", "7", "--range", "a=0:9999",
                                         "--range", "b=0:9999", "--range", "c=0:9999"])
    x = table[:, 1:] / 1e4
    mean = x[:, 0] + 2 * x[:, 1] + 3 * x[:, 2]
    sd = math.sqrt(14 / 12)  # the signal's variance, (1 + 4 + 9) / 12
    generator = numpy.random.default_rng(3)
    shared = generator.normal(0, 0.3 * sd, size=4)
    body = [l for l in text.splitlines() if not l.startswith("#")][1:]
    rows = ["point,a,b,c,seed,y"]
    for r in range(4):
        y = mean + shared[r] + generator.normal(0, math.sqrt(0.91) * sd, size=len(mean))
        rows += [f"{row},{10 + r},{v!r}" for row, v in zip(body, y)]
    path = os.path.join(tmp, "noisy.csv")
    with open(path, "w") as f:
        f.write("\n".join(notes + rows) + "\n")
    said_notes, result = Analyze(["--points", path, "--output", "y"])
    truth = {"a": 1 / 14, "b": 4 / 14, "c": 9 / 14}
    for name, value in truth.items():
        r = {k: float(v) for k, v in result[name].items() if k != "parameter"}
        Check(abs(r["S1"] - value) < 0.05 and abs(r["ST"] - value) < 0.05,
              f"noisy {name}: S1 {r['S1']}, ST {r['ST']}, the mean response's {value:.3f}")
        Check(r["ST_low"] <= value <= r["ST_high"], f"noisy {name}: ST's interval {r}")
    total = sum(float(result[n]["ST"]) for n in truth)
    Check(abs(total - 1) < 0.06, f"noisy: the STs sum to {total}, not about 1")
    seed = {k: float(v) for k, v in result.get("seed", {}).items() if k != "parameter"}
    Check(bool(seed) and abs(seed["S1"] - 0.5) < 0.06 and seed["S1_low"] < seed["S1"] <
          seed["S1_high"], f"the seed's row: {seed}")
    Check(any(n.startswith("# noise_share 0.") for n in said_notes), f"notes: {said_notes}")
    Check(any("paired by seed" in n for n in said_notes), f"notes: {said_notes}")

    # Morris: the noise floor beside mu*. The output's change over a step has the spread of two
    # runs' independent noise, sqrt(2) * 0.8 sd; over 4 seeds and per whole range (the step of
    # 4 levels is 2/3 of it).
    text, notes, header, table = Design(["--design", "morris", "--trajectories", "40",
                                         "--design-seed", "2", "--range", "a=0:9999",
                                         "--range", "b=0:9999"])
    x = table[:, 1:] / 1e4
    body = [l for l in text.splitlines() if not l.startswith("#")][1:]
    rows = ["point,a,b,seed,y"]
    for r in range(4):
        y = 3 * x[:, 0] + shared[r] + generator.normal(0, 0.8 * sd, size=len(x))
        rows += [f"{row},{r},{v!r}" for row, v in zip(body, y)]
    path = os.path.join(tmp, "noisy_morris.csv")
    with open(path, "w") as f:
        f.write("\n".join(notes + rows) + "\n")
    _, effects = Analyze(["--points", path, "--output", "y"])
    floor = math.sqrt(2) * 0.8 * sd / 2 / (2 / 3)
    for name in ("a", "b"):
        got = float(effects[name]["noise_floor"])
        Check(abs(got / floor - 1) < 0.15, f"Morris {name}'s noise floor {got}, not about {floor}")
    Check(float(effects["b"]["mu_star"]) < 2 * floor and
          float(effects["a"]["mu_star_low"]) > 2 * floor,
          f"Morris: b's mu* is not within the noise and a's above it: {effects}")
    print("ok: seed noise taken out of the indices, its share and its floor said")


def Morris(tmp):
    """y = 3a - 2b + ab/50 over a in 0..100, b in 0..50, c in 10..20: the effects per whole
    range are those of the slopes; c has none and a and b spread by their interaction."""
    text, notes, header, table = Design(["--design", "morris", "--trajectories", "12",
                                         "--levels", "6", "--design-seed", "4",
                                         "--range", "a=0:100", "--range", "b=0:50",
                                         "--range", "c=10:20"])
    Check(len(table) == 12 * 4, f"12 trajectories of 4 points: {len(table)} points")
    steps = numpy.abs(numpy.diff(table[:, 1:].reshape(12, 4, 3), axis=1))
    Check(bool(numpy.all((steps > 0).sum(axis=2) == 1)),
          "a step of a trajectory does not move exactly one parameter")
    a, b = table[:, 1], table[:, 2]
    y = 3 * a - 2 * b + a * b / 50
    # Some outputs empty, their run's length the value: counted as the ticks, nothing changes.
    empty = numpy.arange(len(y)) % 5 == 0
    ticks = [repr(v) for v in y]
    path = os.path.join(tmp, "morris.csv")
    with open(path, "w") as f:
        f.write(WithOutput(text, header, ["" if e else repr(v) for v, e in zip(y, empty)],
                           {"ticks": ticks}))
    said_notes, rows = Analyze(["--points", path, "--output", "y"])
    Check(any(f"empty y: {int(empty.sum())} of 48 runs, counted as the run's ticks" in n
              for n in said_notes), f"notes on the empty outputs: {said_notes}")
    # Runs that skipped creations (a full heap) are counted.
    with open(path, "w") as f:
        f.write(WithOutput(text, header, [repr(v) for v in y],
                           {"skipped_creations": [3 if i in (4, 9) else 0 for i in range(48)]}))
    skipped_notes, _ = Analyze(["--points", path, "--output", "y"])
    Check(any(n.startswith("# skipped creations: 2 of 48 runs had some") for n in skipped_notes),
          f"notes on skipped creations: {skipped_notes}")
    # The effect of a over its range 100 is 3 * 100 + 100 b / 50 (b between 0 and 50).
    r = {n: {k: float(v) for k, v in rows[n].items() if k != "parameter"} for n in rows}
    Check(300 <= r["a"]["mu"] <= 400 and r["a"]["mu_star"] == r["a"]["mu"] and
          r["a"]["sigma"] > 0, f"Morris a: {r['a']}")
    Check(-100 <= r["b"]["mu"] <= 0 and r["b"]["mu_star"] == -r["b"]["mu"] and
          r["b"]["sigma"] > 0, f"Morris b: {r['b']}")
    Check({k: r["c"][k] for k in ("mu_star", "mu", "sigma")} == {"mu_star": 0, "mu": 0,
                                                                "sigma": 0}, f"Morris c: {r['c']}")
    Check(all(r[n]["mu_star_low"] <= r[n]["mu_star"] <= r[n]["mu_star_high"] for n in r) and
          r["a"]["mu_star_low"] < r["a"]["mu_star_high"], f"mu*'s intervals: {r}")
    Check(all(math.isnan(r[n]["noise_floor"]) for n in r), "a noise floor without replicates")
    # Without the interaction the effects are exact: 3 * 100 and -2 * 50, no spread.
    with open(path, "w") as f:
        f.write(WithOutput(text, header, [repr(v) for v in 3 * a - 2 * b]))
    _, exact = Analyze(["--points", path, "--output", "y", "--plot",
                        os.path.join(tmp, "morris.svg")])
    Check([exact[n]["mu_star"] + "," + exact[n]["mu"] + "," + exact[n]["sigma"]
           for n in ("a", "b", "c")] == ["300,300,0", "100,-100,0", "0,0,0"],
          f"Morris of a linear function: {exact}")
    with open(os.path.join(tmp, "morris.svg")) as f:
        Check("<svg" in f.read(2000), "no SVG of the effects")
    # --empty drop and --empty VALUE change what empties count as.
    with open(path, "w") as f:
        f.write(WithOutput(text, header, ["" if e else repr(v) for v, e in zip(y, empty)],
                           {"ticks": ticks}))
    said = Sweep(["analyze", "--points", path, "--output", "y", "--empty", "drop"])
    Check(said.returncode == 65 and "only empty y" in said.stderr,
          f"--empty drop of a point's only run: exit {said.returncode}: {said.stderr}")
    _, zero = Analyze(["--points", path, "--output", "y", "--empty", "0"])
    Check(zero["a"]["mu"] != rows["a"]["mu"], "--empty 0 counted the empties as their ticks")
    print("ok: Morris effects of known slopes, empties counted as told")


def MoreMethods(tmp):
    """Partial rank correlations of an LHS design, second-order indices of Ishigami (only
    x1 and x3 interact: S13 = 0.244), Morris trajectories chosen for spread, the mu*-sigma
    plane."""
    text, notes, header, table = Design(["--design", "lhs", "--samples", "300", "--design-seed",
                                         "5", "--range", "a=0:999", "--range", "b=0:999",
                                         "--range", "c=0:999"])
    a, b = table[:, 1], table[:, 2]
    noise = numpy.random.default_rng(8).normal(0, 50, size=len(a))
    path = os.path.join(tmp, "lhs_y.csv")
    with open(path, "w") as f:
        f.write(WithOutput(text, header, [repr(v) for v in a ** 3 / 1e6 - 0.5 * b + noise]))
    picture = os.path.join(tmp, "prcc.png")
    _, r = Analyze(["--points", path, "--output", "y", "--plot", picture])
    v = {n: {k: float(x) for k, x in r[n].items() if k != "parameter"} for n in r}
    Check(v["a"]["PRCC_low"] > 0.8 and v["b"]["PRCC_high"] < -0.6 and
          v["c"]["PRCC_low"] < 0 < v["c"]["PRCC_high"] and v["a"]["p_value"] < 1e-6 and
          v["c"]["p_value"] > 0.01 and PngSize(picture) is not None, f"PRCC: {v}")

    text, notes, header, table = Design(["--design", "sobol", "--second-order", "--samples",
                                         "2048", "--design-seed", "9"] +
                                        [f"--range=x{i}=-31416:31416" for i in (1, 2, 3)])
    Check(len(table) == 2048 * 8 and "# second_order yes" in notes,
          f"a second-order design of 3 parameters has {len(table)} points, not N(2k+2)")
    x = table[:, 1:] / 1e4
    y = numpy.sin(x[:, 0]) + 7 * numpy.sin(x[:, 1]) ** 2 + \
        0.1 * x[:, 2] ** 4 * numpy.sin(x[:, 0])
    path = os.path.join(tmp, "second.csv")
    with open(path, "w") as f:
        f.write(WithOutput(text, header, [repr(v) for v in y]))
    said = Sweep(["analyze", "--points", path, "--output", "y", "--second-order"])
    pairs = {(r["parameter_1"], r["parameter_2"]): {k: float(v) for k, v in r.items()
                                                   if k.startswith("S2")}
             for r in csv.DictReader(l for l in said.stdout.splitlines()
                                     if not l.startswith("#"))}
    known = {("x1", "x2"): 0.0, ("x1", "x3"): 0.2437, ("x2", "x3"): 0.0}
    Check(said.returncode == 0 and set(pairs) == set(known) and
          all(pairs[p]["S2_low"] <= s2 <= pairs[p]["S2_high"] and abs(pairs[p]["S2"] - s2) < 0.06
              for p, s2 in known.items()), f"Ishigami's S2: {pairs} {said.stderr}")
    _, first = Analyze(["--points", path, "--output", "y"])
    Check(abs(float(first["x2"]["S1"]) - 0.4424) < 0.03, f"S1 of a second-order design: {first}")
    # The convergence over growing prefixes ends at the whole design's indices.
    picture = os.path.join(tmp, "convergence.png")
    said = Sweep(["analyze", "--points", path, "--output", "y", "--convergence", "--plot",
                  picture])
    steps = list(csv.DictReader(l for l in said.stdout.splitlines() if not l.startswith("#")))
    sizes = sorted({int(r["N"]) for r in steps})
    Check(said.returncode == 0 and sizes == [16 * 2 ** j for j in range(8)] and
          all({k: v for k, v in r.items() if k not in ("N", "parameter")} ==
              {k: v for k, v in first[r["parameter"]].items() if k != "parameter"}
              for r in steps if r["N"] == "2048") and PngSize(picture) is not None,
          f"--convergence: {said.stderr} {sizes}")

    # Morris from a pool: distinct trajectories, farther apart than the first R drawn.
    def Spread(t):
        trajectories = t[:, 1:].reshape(-1, 3, 2)
        return sum(numpy.sqrt(((p[:, None] - q[None]) ** 2).sum(axis=2)).sum()
                   for i, p in enumerate(trajectories) for q in trajectories[i + 1:])
    _, _, _, plain = Design(["--design", "morris", "--trajectories", "6", "--design-seed", "2",
                             "--range", "p=0:99", "--range", "q=0:99"])
    _, notes, _, pooled = Design(["--design", "morris", "--trajectories", "6", "--pool", "60",
                                  "--design-seed", "2", "--range", "p=0:99", "--range", "q=0:99"])
    distinct = {tuple(t.ravel()) for t in pooled[:, 1:].reshape(-1, 3, 2)}
    Check(len(distinct) == 6 and Spread(pooled) > Spread(plain) and "# pool 60" in notes,
          f"pooled trajectories: {len(distinct)} distinct, spread {Spread(pooled)} against "
          f"{Spread(plain)}")
    y = 3 * pooled[:, 1] + pooled[:, 2] ** 2 / 50
    path = os.path.join(tmp, "pooled.csv")
    text = Sweep(["design", "--design", "morris", "--trajectories", "6", "--pool", "60",
                  "--design-seed", "2", "--range", "p=0:99", "--range", "q=0:99"]).stdout
    with open(path, "w") as f:
        f.write(WithOutput(text, ["point", "p", "q"], [repr(v) for v in y]))
    plane = os.path.join(tmp, "plane.svg")
    said = Sweep(["analyze", "--points", path, "--output", "y", "--plot", plane, "--plot-kind",
                  "plane"])
    Check(said.returncode == 0 and os.path.exists(plane), f"the mu*-sigma plane: {said.stderr}")
    print("ok: PRCC, second-order indices, Morris trajectories for spread, the mu*-sigma plane")


def Designs():
    """The structure the analysis needs, and the seed that repeats a design."""
    _, _, _, lhs = Design(["--design", "lhs", "--samples", "10", "--design-seed", "2",
                           "--range", "p=0:99", "--range", "q=-50:49"])
    for column, low in ((1, 0), (2, -50)):
        strata = sorted(((lhs[:, column] - low) // 10).astype(int))
        Check(strata == list(range(10)), f"the Latin hypercube's column {column}: {strata}")
    _, _, _, sobol = Design(["--design", "sobol", "--samples", "8", "--design-seed", "2",
                             "--range", "p=0:99", "--range", "q=0:9"])
    a, b, ab1, ab2 = (sobol[i * 8 : (i + 1) * 8, 1:] for i in (0, 1, 2, 3))
    Check(len(sobol) == 32 and (ab1[:, 0] == b[:, 0]).all() and (ab1[:, 1] == a[:, 1]).all()
          and (ab2[:, 0] == a[:, 0]).all() and (ab2[:, 1] == b[:, 1]).all(),
          "the Sobol blocks are not A, B and A with one column of B")
    first, notes, _, _ = Design(["--design", "lhs", "--samples", "4", "--range", "p=1:1000"])
    seed = next(n.split()[2] for n in notes if n.startswith("# design_seed"))
    again, _, _, _ = Design(["--design", "lhs", "--samples", "4", "--range", "p=1:1000",
                             "--design-seed", seed])
    other, _, _, _ = Design(["--design", "lhs", "--samples", "4", "--range", "p=1:1000",
                             "--design-seed", str(int(seed) + 1)])
    Check(first == again and first != other, "the recorded seed does not repeat the design")
    Check(notes[:3] == ["# design lhs", f"# design_seed {seed}", "# N 4"],
          f"the design's '#' lines: {notes}")
    print("ok: the designs' structure and seeds")


def BadInput(tmp):
    """One line and the exit code, nothing on stdout."""
    lhs_file = os.path.join(tmp, "lhs.csv")
    with open(lhs_file, "w") as f:
        f.write("# design lhs\n# N 2\n# range p=0:9\npoint,p,y\n0,1,2\n1,5,3\n")
    bare = os.path.join(tmp, "bare.csv")
    with open(bare, "w") as f:
        f.write("point,p,y\n0,1,2\n")
    short = os.path.join(tmp, "short.csv")
    with open(short, "w") as f:
        f.write("# design morris\n# N 2\n# levels 4\n# range p=0:9\npoint,p,y\n0,0,1\n1,9,2\n")
    words = os.path.join(tmp, "words.csv")
    with open(words, "w") as f:
        f.write("# design morris\n# N 2\n# levels 4\n# range p=0:9\npoint,p,y\n0,0,1\n1,9,x\n"
                "2,3,1\n3,9,2\n")
    cases = [
        (["design", "--design", "sobol", "--samples", "6", "--range", "p=0:9"], 64,
         "a power of two"),
        (["design", "--design", "sobol", "--range", "p=0:9"], 64, "needs --samples"),
        (["design", "--design", "morris", "--levels", "5", "--range", "p=0:9"], 64,
         "an even number"),
        (["design", "--design", "morris", "--levels", "8", "--range", "p=0:3"], 64,
         "fewer whole numbers than the 8 levels"),
        (["design", "--design", "lhs", "--samples", "3", "--range", "p=9:9"], 64,
         "LO must be below HI"),
        (["design", "--design", "lhs", "--samples", "3", "--range", "p=1-9"], 64,
         "expected Name=LO:HI"),
        (["design", "--design", "lhs", "--samples", "3"], 64, "needs --range"),
        (["design", "--design", "lhs", "--samples", "3", "--range", "p=0:9", "--levels", "4"],
         64, "only with --design morris"),
        (["analyze", "--points", bare, "--output", "y"], 65, "no '# design' line"),
        (["analyze", "--points", lhs_file, "--output", "y"], 65, "at least 4 are needed"),
        (["analyze", "--points", lhs_file, "--output", "y", "--second-order"], 65,
         "without the blocks of the second order"),
        (["analyze", "--points", short, "--output", "y"], 1, "2 of 4 points have no run"),
        (["analyze", "--points", words, "--output", "y"], 65, "y is 'x', not a number"),
        (["analyze", "--points", words, "--output", "z"], 65, "no column 'z'"),
        (["analyze", "--points", short, "--output", "y", "--empty", "sometimes"], 64,
         "'ticks', 'drop' or a number"),
        (["analyze", "--points", os.path.join(tmp, "none.csv"), "--output", "y"], 64,
         "none.csv"),
        (["analyze", "--output", "y"], 64, "give DIR or --points FILE"),
    ]
    for args, code, says in cases:
        said = Sweep(args)
        Check(said.returncode == code and said.stdout == "" and
              len(said.stderr.splitlines()) == 1 and says in said.stderr,
              f"{' '.join(args)}: exit {said.returncode} (not {code}): {said.stderr.strip()}")
    print(f"ok: {len(cases)} kinds of bad input, one line and its exit code each")


def RealSweep(tmp, colony):
    """A Morris sweep of the colony analysed from its directory gives what its merged table
    gives, and a grid's heatmap holds the median and count of each cell's runs."""
    env = dict(os.environ, PARALLEL_HOME=os.path.join(tmp, ".parallel"))
    d = os.path.join(tmp, "morris_sweep")
    said = subprocess.run([TOOL, "--design", "morris", "--trajectories", "3", "--design-seed",
                           "5", "--range", "HunterLifeSpan=300:1200", "--range",
                           "HunterSightRange=10:80", "--runs", "2", "--ticks", "400",
                           "--program", colony, "--jobs", "4", d],
                          capture_output=True, text=True, env=env)
    Check(said.returncode == 0, f"the Morris sweep: exit {said.returncode}: {said.stderr}")
    notes, from_dir = Analyze([d, "--output", "peak_bugs"])
    with open(os.path.join(d, "points.csv")) as f:
        header = [l for l in f.read().splitlines() if l.startswith("#")]
    with open(os.path.join(d, "sweep.csv")) as f:
        table = f.read()
    merged = os.path.join(tmp, "merged.csv")
    with open(merged, "w") as f:
        f.write("\n".join(header) + "\n" + table)
    _, from_file = Analyze(["--points", merged, "--output", "peak_bugs"])
    Check(from_dir == from_file and len(from_dir) == 2,
          f"the directory's analysis {from_dir} is not its table's {from_file}")
    Check(any("runs per point: 2" in n for n in notes), f"the sweep's notes: {notes}")

    g = os.path.join(tmp, "grid_sweep")
    said = subprocess.run([TOOL, "--set", "HunterLifeSpan=300,2000", "--set",
                           "SlaveLitter=10,20,30", "--runs", "3", "--ticks", "600",
                           "--program", colony, "--jobs", "4", g],
                          capture_output=True, text=True, env=env)
    Check(said.returncode == 0, f"the grid sweep: exit {said.returncode}: {said.stderr}")
    picture = os.path.join(tmp, "heat.png")
    heat = Sweep(["heatmap", g, "--output", "hunters_died_out", "--x", "SlaveLitter",
                  "--plot", picture])
    Check(heat.returncode == 0, f"heatmap: exit {heat.returncode}: {heat.stderr}")
    cells = {(r["SlaveLitter"], r["HunterLifeSpan"]): r for r in
             csv.DictReader(l for l in heat.stdout.splitlines() if not l.startswith("#"))}
    with open(os.path.join(g, "sweep.csv")) as f:
        runs = list(csv.DictReader(line for line in f if not line.startswith("#")))
    for (litter, life), cell in cells.items():
        values = sorted(float(r["hunters_died_out"] or r["ticks"]) for r in runs
                        if r["SlaveLitter"] == litter and r["HunterLifeSpan"] == life)
        Check(cell["runs"] == "3" and math.isclose(float(cell["median"]), values[1]),
              f"heatmap cell {litter}, {life}: {cell}, the runs say {values}")
    Check(len(cells) == 6, f"{len(cells)} cells, not 6")
    Check(PngSize(picture) is not None, "no PNG heatmap")
    # Every design has its heatmap: drawn designs' axes in bins of equal width over their
    # ranges, Morris's levels a cell each, cells without runs drawn (and listed) empty.
    for design, options, shape in (
            ("sobol", ["--samples", "16", "--range", "SlaveLitter=10:40"], (10, 10)),
            ("lhs", ["--samples", "12"], (4, 4)),
            ("morris", ["--trajectories", "3"], (4, 4))):
        s = os.path.join(tmp, f"{design}_heat")
        said = subprocess.run([TOOL, "--design", design, "--design-seed", "3", "--range",
                               "HunterLifeSpan=300:1200", "--range", "HunterSightRange=20:80"]
                              + options + ["--ticks", "100", "--program", colony, "--jobs", "4",
                                           s], capture_output=True, text=True, env=env)
        Check(said.returncode == 0, f"the {design} sweep: {said.stderr}")
        picture = os.path.join(tmp, f"{design}_heat.png")
        bins = ["--bins", "4"] if design == "lhs" else []
        heat = Sweep(["heatmap", s, "--output", "peak_bugs", "--plot", picture] + bins)
        cells = list(csv.DictReader(l for l in heat.stdout.splitlines() if not l.startswith("#")))
        with open(os.path.join(s, "points.csv")) as f:
            points = len([l for l in f if l[:1].isdigit()])
        Check(heat.returncode == 0 and PngSize(picture) is not None and
              len(cells) == shape[0] * shape[1] and
              sum(int(c["runs"]) for c in cells) == points and
              all((c["median"] == "") == (c["runs"] == "0") for c in cells) and
              any(c["runs"] == "0" for c in cells),
              f"the {design} heatmap: exit {heat.returncode}: {heat.stderr} {cells[:3]}")
        if design == "lhs":
            Check([c["HunterLifeSpan"] for c in cells[:4]] ==
                  ["300-525", "526-750", "751-975", "976-1200"],
                  f"the bins of 300:1200: {[c['HunterLifeSpan'] for c in cells[:4]]}")
    said = Sweep(["heatmap", g, "--output", "peak_bugs", "--x", "Foo"])
    Check(said.returncode == 64 and "not an axis" in said.stderr, f"--x Foo: {said.stderr}")
    said = Sweep(["analyze", g, "--output", "peak_bugs"])
    Check(said.returncode == 65 and "a grid design" in said.stderr, f"grid analyze: {said.stderr}")
    print("ok: a real sweep's analysis and heatmap")


def Main():
    with tempfile.TemporaryDirectory() as tmp:
        Ishigami(tmp)
        Morris(tmp)
        Noise(tmp)
        MoreMethods(tmp)
        Designs()
        BadInput(tmp)
        RealSweep(tmp, os.path.realpath(sys.argv[1]))
    return Verdict()


if __name__ == "__main__":
    sys.exit(Main())
