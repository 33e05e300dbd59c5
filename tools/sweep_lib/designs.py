"""Sampling designs: which points of the parameter space a sweep runs.

grid    every combination of the values given (the last axis varies fastest)
lhs     a Latin hypercube of N points over the ranges
sobol   Saltelli's scheme of N(k+2) points for k parameters, from a scrambled Sobol sequence of
        2k dimensions: the matrices A and B (N rows each), then for each parameter i the matrix
        A with its column i taken from B; the analysis needs exactly this order
morris  R trajectories on a grid of L levels; each trajectory is k+1 points, and each point
        changes one parameter of the point before by half the range

The ranges are of whole numbers (the colony's parameters and heaps are): a sample u in [0, 1) of
the range LO:HI is LO + floor(u (HI - LO + 1)), every whole number equally likely; Morris's
level j of L is LO + round(j (HI - LO) / (L - 1)). scipy.stats.qmc draws the Latin hypercube and
the Sobol sequence, numpy's PCG64 generator the trajectories, both seeded by the design seed.
"""

import csv
import io
import math
import re

from .common import Fail, USAGE_EXIT, DATA_EXIT, UNAVAILABLE_EXIT, ParseInt

DESIGNS = ("grid", "lhs", "sobol", "morris")
DEFAULT_TRAJECTORIES = 10
DEFAULT_LEVELS = 4
NAME_PATTERN = r"[A-Za-z_][A-Za-z0-9_]*"


def Numpy():
    try:
        import numpy
        from scipy.stats import qmc
    except ImportError:
        Fail(UNAVAILABLE_EXIT, "numpy and scipy are needed for designs and their analysis "
                               "(Debian's python3-scipy; tools/setup.sh installs it)")
    return numpy, qmc


def ParseRange(text, where, check_name, ranges):
    """Name=LO:HI into ranges[Name] = (LO, HI); check_name(name) gives the name's bounds."""
    match = re.fullmatch(r"\s*(" + NAME_PATTERN + r")\s*=\s*([^:]*):(.*)", text)
    if not match:
        Fail(USAGE_EXIT, f"{where} {text}: expected Name=LO:HI")
    name = match.group(1)
    low_bound, high_bound = check_name(name, where)
    if name in ranges:
        Fail(USAGE_EXIT, f"{where}: {name} is given twice")
    low = ParseInt(match.group(2), f"{where} {name}", low_bound, high_bound)
    high = ParseInt(match.group(3), f"{where} {name}", low_bound, high_bound)
    if low >= high:
        Fail(USAGE_EXIT, f"{where} {name}={low}:{high}: LO must be below HI")
    ranges[name] = (low, high)


def CheckDesign(kind, ranges, samples, trajectories, levels):
    """The design's own rules, before anything is drawn; returns its N."""
    if kind == "grid":
        return None
    if not ranges:
        Fail(USAGE_EXIT, f"--design {kind}: needs --range Name=LO:HI for each varied parameter")
    if kind in ("lhs", "sobol"):
        if samples is None:
            Fail(USAGE_EXIT, f"--design {kind}: needs --samples N")
        if kind == "sobol" and (samples < 2 or samples & (samples - 1)):
            Fail(USAGE_EXIT, f"--samples {samples}: the Sobol design needs a power of two, "
                             "at least 2 (the sequence is balanced only so)")
        if trajectories is not None or levels is not None:
            Fail(USAGE_EXIT, "--trajectories and --levels: only with --design morris")
        return samples
    if samples is not None:
        Fail(USAGE_EXIT, "--samples: only with --design lhs or sobol (morris: --trajectories)")
    trajectories = DEFAULT_TRAJECTORIES if trajectories is None else trajectories
    levels = DEFAULT_LEVELS if levels is None else levels
    if trajectories < 2:
        Fail(USAGE_EXIT, f"--trajectories {trajectories}: at least 2 (sigma needs two effects)")
    if levels < 2 or levels % 2:
        Fail(USAGE_EXIT, f"--levels {levels}: an even number, at least 2 (a step of half the "
                         "levels must land on a level)")
    for name, (low, high) in ranges.items():
        if high - low < levels - 1:
            Fail(USAGE_EXIT, f"--range {name}={low}:{high}: fewer whole numbers than the "
                             f"{levels} levels")
    return trajectories


def Scale(unit, low, high):
    """Samples in [0, 1) onto the whole numbers LO..HI, each equally likely."""
    return [min(high, low + math.floor(u * (high - low + 1))) for u in unit]


def Draw(kind, ranges, samples, trajectories, levels, seed):
    """The design's points, one list of whole numbers per point, in the order of `ranges`."""
    numpy, qmc = Numpy()
    names = list(ranges)
    k = len(names)
    bounds = [ranges[n] for n in names]
    if kind == "lhs":
        unit = qmc.LatinHypercube(d=k, seed=seed).random(samples)
        columns = [Scale(unit[:, i], *bounds[i]) for i in range(k)]
        return [list(row) for row in zip(*columns)]
    if kind == "sobol":
        unit = qmc.Sobol(d=2 * k, scramble=True, seed=seed).random_base2(
            int(math.log2(samples)))
        a = [Scale(unit[:, i], *bounds[i]) for i in range(k)]
        b = [Scale(unit[:, k + i], *bounds[i]) for i in range(k)]
        blocks = [a, b] + [[b[j] if j == i else a[j] for j in range(k)] for i in range(k)]
        return [[block[j][row] for j in range(k)] for block in blocks for row in range(samples)]
    # Morris: a start on the lower half of the levels, every parameter moved once by half the
    # levels in a random order; a parameter whose sign is drawn negative starts on the upper
    # half instead and moves down, so that both directions are sampled.
    generator = numpy.random.Generator(numpy.random.PCG64(seed))
    half = levels // 2
    points = []
    for _ in range(trajectories):
        level = generator.integers(0, half, size=k)
        down = generator.integers(0, 2, size=k).astype(bool)
        level = numpy.where(down, level + half, level)
        order = generator.permutation(k)
        trajectory = [level.copy()]
        for i in order:
            level[i] += -half if down[i] else half
            trajectory.append(level.copy())
        for levels_of_point in trajectory:
            points.append([low + round(int(j) * (high - low) / (levels - 1))
                           for j, (low, high) in zip(levels_of_point, bounds)])
    return points


def HeaderLines(kind, ranges, n, levels, seed, axes=None):
    """The '#' lines before a design's table: what it is, so that it can be analysed."""
    lines = [f"# design {kind}"]
    if kind == "grid":
        lines.append(f"# layout every combination of {', '.join(axes)}; the last varies "
                     "fastest" if axes else "# layout one point")
        return lines
    lines += [f"# design_seed {seed}", f"# N {n}"]
    if kind == "morris":
        lines.append(f"# levels {levels}")
    lines += [f"# range {name}={low}:{high}" for name, (low, high) in ranges.items()]
    k = len(ranges)
    if kind == "sobol":
        lines.append(f"# layout points 0-{n - 1} are A, {n}-{2 * n - 1} B, then {k} blocks of "
                     f"{n}: A with the column of one parameter from B, in the order above")
    elif kind == "morris":
        lines.append(f"# layout {n} trajectories of {k + 1} points; each point moves one "
                     "parameter of the point before")
    else:
        lines.append(f"# layout {n} points of a Latin hypercube")
    return lines


def Table(header_lines, names, points):
    out = io.StringIO()
    for line in header_lines:
        out.write(line + "\n")
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["point"] + names)
    for index, values in enumerate(points):
        writer.writerow([index] + list(values))
    return out.getvalue()


def ReadHeader(lines, where):
    """The design of a table's '#' lines: kind, N, levels, seed and ranges (name -> (lo, hi))."""
    design = {"ranges": {}}
    for line in lines:
        match = re.fullmatch(r"#\s*(\w+)\s+(.*?)\s*", line)
        if not match:
            continue
        key, value = match.groups()
        if key == "design":
            design["kind"] = value
        elif key in ("N", "levels", "design_seed") and re.fullmatch(r"[0-9]+", value):
            design[key] = int(value)
        elif key == "range":
            r = re.fullmatch(r"(" + NAME_PATTERN + r")=([+-]?[0-9]+):([+-]?[0-9]+)", value)
            if not r:
                Fail(DATA_EXIT, f"{where}: a '# range' line that is not Name=LO:HI: {value}")
            design["ranges"][r.group(1)] = (int(r.group(2)), int(r.group(3)))
    if design.get("kind") not in DESIGNS:
        Fail(DATA_EXIT, f"{where}: no '# design' line naming one of {', '.join(DESIGNS)} "
                        "(tools/sweep design writes it)")
    return design
