"""Sampling designs: which points of the parameter space a sweep runs.

grid    every combination of the values given (the last axis varies fastest)
lhs     a Latin hypercube of N points over the ranges
sobol   Saltelli's scheme of N(k+2) points for k parameters, from a scrambled Sobol sequence of
        2k dimensions: the matrices A and B (N rows each), then for each parameter i the matrix
        A with its column i taken from B; the analysis needs exactly this order. With
        `scrambles` S > 1 (the default for new designs) A and B are S independent scrambles of
        the sequence, N/S rows each, one after the other: independent replicates of the design,
        from whose spread the analysis takes its intervals
morris  R trajectories on a grid of L levels; each trajectory is k+1 points, and each point
        changes one parameter of the point before by half the range

The ranges are of whole numbers (the colony's parameters and heaps are): a sample u in [0, 1) of
the range LO:HI is LO + floor(u (HI - LO + 1)), every whole number equally likely; Morris's
level j of L is LO + round(j (HI - LO) / (L - 1)). scipy.stats.qmc draws the Latin hypercube and
the Sobol sequence, numpy's PCG64 generator the trajectories, all seeded by the design seed.
"""

from __future__ import annotations

import csv
import io
import itertools
import math
import re
import secrets
from dataclasses import dataclass, field, replace
from typing import Any, Callable, Iterable, Optional, Sequence, Union

from .common import DATA_EXIT, UNAVAILABLE_EXIT, USAGE_EXIT, fail, parse_int

try:
    import numpy as np
    from scipy.stats import qmc
except ImportError:  # the grid needs neither
    HAVE_NUMPY = False
else:
    HAVE_NUMPY = True

DESIGNS = ("grid", "lhs", "sobol", "morris")
DEFAULT_TRAJECTORIES = 10
DEFAULT_LEVELS = 4
# Independent scrambles of a new Sobol design: enough replicates for an interval, each still a
# net of many points (more and smaller nets lose much of a Sobol sequence's precision). A design
# of fewer than this many rows per scramble has one, and bootstrap intervals.
DEFAULT_SCRAMBLES = 4
MIN_ROWS_PER_SCRAMBLE = 16
NAME_PATTERN = r"[A-Za-z_][A-Za-z0-9_]*"

Value = Union[int, str]
Point = list[Value]
Bounds = Callable[[str, str], tuple[int, int]]


def require_numpy() -> None:
    if not HAVE_NUMPY:
        fail(UNAVAILABLE_EXIT, "numpy and scipy are needed for designs and their analysis "
                               "(Debian's python3-scipy; tools/setup.sh installs it)")


@dataclass(frozen=True)
class Design:
    """How a sweep's points were chosen; with its seed, enough to draw them again."""

    kind: str
    ranges: dict[str, tuple[int, int]] = field(default_factory=dict)
    n: Optional[int] = None
    levels: Optional[int] = None
    seed: Optional[int] = None
    scrambles: int = 1
    second_order: bool = False
    pool: Optional[int] = None  # Morris: the trajectories drawn, of which n are chosen

    @property
    def names(self) -> list[str]:
        return list(self.ranges)

    def blocks(self) -> int:
        """The blocks of N points a Sobol design has: A, B, the k matrices AB_i and, of second
        order, the k matrices BA_i."""
        k = len(self.ranges)
        return 2 + k * (2 if self.second_order else 1)

    def point_count(self) -> Optional[int]:
        if self.n is None:
            return None
        k = len(self.ranges)
        if self.kind == "sobol":
            return self.n * self.blocks()
        if self.kind == "morris":
            return self.n * (k + 1)
        return self.n

    def to_json(self) -> dict[str, Any]:
        """As sweep.json holds it (the keys of the earlier tool, for its sweeps to go on)."""
        if self.kind == "grid":
            return {"kind": "grid"}
        out: dict[str, Any] = {"kind": self.kind,
                               "ranges": {k: list(v) for k, v in self.ranges.items()},
                               "N": self.n, "levels": self.levels}
        if self.scrambles != 1:
            out["scrambles"] = self.scrambles
        if self.second_order:
            out["second_order"] = True
        if self.pool is not None:
            out["pool"] = self.pool
        out["design_seed"] = self.seed
        return out

    @staticmethod
    def from_json(data: Any, where: str) -> "Design":
        if not isinstance(data, dict) or data.get("kind") not in DESIGNS:
            fail(USAGE_EXIT, f"{where}: no design of {', '.join(DESIGNS)}")
        if data["kind"] == "grid":
            return Design("grid")
        ranges = data.get("ranges")
        if not isinstance(ranges, dict) or not all(
                isinstance(v, list) and len(v) == 2 and all(type(x) is int for x in v)
                for v in ranges.values()):
            fail(USAGE_EXIT, f"{where}: the design's ranges are not Name: [LO, HI]")
        whole = {k: data.get(k) for k in ("N", "levels", "design_seed")}
        if not all(v is None or type(v) is int for v in whole.values()):
            fail(USAGE_EXIT, f"{where}: the design's N, levels and seed are not whole numbers")
        scrambles = data.get("scrambles", 1)
        if type(scrambles) is not int or scrambles < 1:
            fail(USAGE_EXIT, f"{where}: the design's scrambles are not a whole number")
        pool = data.get("pool")
        if pool is not None and type(pool) is not int:
            fail(USAGE_EXIT, f"{where}: the design's pool is not a whole number")
        return Design(data["kind"], {str(k): (v[0], v[1]) for k, v in ranges.items()},
                      whole["N"], whole["levels"], whole["design_seed"], scrambles,
                      bool(data.get("second_order", False)), pool)

    def header_lines(self, axes: Optional[Sequence[str]] = None) -> list[str]:
        """The '#' lines before a design's table: what it is, so that it can be analysed."""
        lines = [f"# design {self.kind}"]
        if self.kind == "grid":
            lines.append(f"# layout every combination of {', '.join(axes)}; the last varies "
                         "fastest" if axes else "# layout one point")
            return lines
        lines += [f"# design_seed {self.seed}", f"# N {self.n}"]
        if self.kind == "morris":
            lines.append(f"# levels {self.levels}")
        if self.scrambles != 1:
            lines.append(f"# scrambles {self.scrambles}")
        if self.second_order:
            lines.append("# second_order yes")
        if self.pool is not None:
            lines.append(f"# pool {self.pool}")
        lines += [f"# range {name}={low}:{high}" for name, (low, high) in self.ranges.items()]
        k, n = len(self.ranges), self.n or 0
        if self.kind == "sobol":
            replicates = (f" ({self.scrambles} independent scrambles of {n // self.scrambles} "
                          "rows each)" if self.scrambles > 1 else "")
            lines.append(f"# layout points 0-{n - 1} are A, {n}-{2 * n - 1} B{replicates}, then "
                         f"{k} blocks of {n}: A with the column of one parameter from B, in the "
                         "order above" + (f", then {k} blocks of B with the column from A"
                                          if self.second_order else ""))
        elif self.kind == "morris":
            lines.append(f"# layout {n} trajectories of {k + 1} points; each point moves one "
                         "parameter of the point before"
                         + (f"; the {n} of {self.pool} drawn that lie farthest apart"
                            if self.pool is not None else ""))
        else:
            lines.append(f"# layout {n} points of a Latin hypercube")
        return lines


@dataclass
class DesignRequest:
    """A design as the command line asks for it, before it is checked and drawn."""

    kind: str = "grid"
    grid_file: Optional[str] = None
    sets: list[str] = field(default_factory=list)
    ranges: list[str] = field(default_factory=list)
    samples: Optional[int] = None
    trajectories: Optional[int] = None
    levels: Optional[int] = None
    seed: Optional[int] = None
    scrambles: Optional[int] = None
    second_order: bool = False
    pool: Optional[int] = None

    @staticmethod
    def from_options(o: Any) -> "DesignRequest":
        return DesignRequest(o.design, o.grid, list(o.set), list(o.range), o.samples,
                             o.trajectories, o.levels, o.design_seed,
                             getattr(o, "scrambles", None), getattr(o, "second_order", False),
                             getattr(o, "pool", None))


def parse_range(text: str, where: str, bounds: Bounds, ranges: dict[str, tuple[int, int]]) -> None:
    """Name=LO:HI into ranges[Name] = (LO, HI); bounds(name, where) gives the name's bounds."""
    match = re.fullmatch(r"\s*(" + NAME_PATTERN + r")\s*=\s*([^:]*):(.*)", text)
    if not match:
        fail(USAGE_EXIT, f"{where} {text}: expected Name=LO:HI")
    name = match.group(1)
    low_bound, high_bound = bounds(name, where)
    if name in ranges:
        fail(USAGE_EXIT, f"{where}: {name} is given twice")
    low = parse_int(match.group(2), f"{where} {name}", low_bound, high_bound)
    high = parse_int(match.group(3), f"{where} {name}", low_bound, high_bound)
    if low >= high:
        fail(USAGE_EXIT, f"{where} {name}={low}:{high}: LO must be below HI")
    ranges[name] = (low, high)


def any_name(name: str, where: str) -> tuple[int, int]:
    """The bounds of a name of another model's inputs: any 64-bit whole number."""
    return -2**63, 2**63 - 1


def check_design(request: DesignRequest, ranges: dict[str, tuple[int, int]]) -> Design:
    """The design's own rules, before anything is drawn; the design without its seed."""
    kind = request.kind
    if kind == "grid":
        if ranges:
            fail(USAGE_EXIT, "--range: only with --design lhs, sobol or morris (the grid takes "
                             "--set Name=v1,v2,... or --grid FILE)")
        if request.samples is not None or request.trajectories is not None or \
                request.levels is not None or request.seed is not None:
            fail(USAGE_EXIT, "--samples, --trajectories, --levels and --design-seed: not with "
                             "--design grid")
        return Design("grid")
    if request.sets or request.grid_file:
        fail(USAGE_EXIT, f"--set and --grid: only with --design grid (--design {kind} takes "
                         "--range Name=LO:HI)")
    if not ranges:
        fail(USAGE_EXIT, f"--design {kind}: needs --range Name=LO:HI for each varied parameter")
    if kind != "sobol" and (request.scrambles is not None or request.second_order):
        fail(USAGE_EXIT, "--scrambles and --second-order: only with --design sobol")
    if kind != "morris" and request.pool is not None:
        fail(USAGE_EXIT, "--pool: only with --design morris")
    if kind in ("lhs", "sobol"):
        samples = request.samples
        if samples is None:
            fail(USAGE_EXIT, f"--design {kind}: needs --samples N")
        if kind == "sobol" and (samples < 2 or samples & (samples - 1)):
            fail(USAGE_EXIT, f"--samples {samples}: the Sobol design needs a power of two, "
                             "at least 2 (the sequence is balanced only so)")
        if request.trajectories is not None or request.levels is not None:
            fail(USAGE_EXIT, "--trajectories and --levels: only with --design morris")
        scrambles = 1
        if kind == "sobol":
            scrambles = request.scrambles if request.scrambles is not None else (
                DEFAULT_SCRAMBLES if samples >= DEFAULT_SCRAMBLES * MIN_ROWS_PER_SCRAMBLE else 1)
            if scrambles & (scrambles - 1) or scrambles > samples // 2:
                fail(USAGE_EXIT, f"--scrambles {scrambles}: a power of two, at most N/2 "
                                 f"({samples // 2})")
        return Design(kind, dict(ranges), samples, None, None, scrambles, request.second_order)
    if request.samples is not None:
        fail(USAGE_EXIT, "--samples: only with --design lhs or sobol (morris: --trajectories)")
    trajectories = DEFAULT_TRAJECTORIES if request.trajectories is None else request.trajectories
    levels = DEFAULT_LEVELS if request.levels is None else request.levels
    if trajectories < 2:
        fail(USAGE_EXIT, f"--trajectories {trajectories}: at least 2 (sigma needs two effects)")
    if levels < 2 or levels % 2:
        fail(USAGE_EXIT, f"--levels {levels}: an even number, at least 2 (a step of half the "
                         "levels must land on a level)")
    if request.pool is not None and request.pool < trajectories:
        fail(USAGE_EXIT, f"--pool {request.pool}: at least the {trajectories} trajectories "
                         "chosen from it")
    for name, (low, high) in ranges.items():
        if high - low < levels - 1:
            fail(USAGE_EXIT, f"--range {name}={low}:{high}: fewer whole numbers than the "
                             f"{levels} levels")
    return Design(kind, dict(ranges), trajectories, levels, None, pool=request.pool)


def scale(unit: Iterable[float], low: int, high: int) -> list[int]:
    """Samples in [0, 1) onto the whole numbers LO..HI, each equally likely."""
    return [min(high, low + math.floor(u * (high - low + 1))) for u in unit]


def draw(design: Design, pool: Optional[int] = None) -> list[Point]:
    """The design's points, one list of whole numbers per point, in the order of its ranges."""
    require_numpy()
    names = design.names
    k = len(names)
    bounds = [design.ranges[n] for n in names]
    n = design.n or 0
    if design.kind == "lhs":
        unit = qmc.LatinHypercube(d=k, seed=design.seed).random(n)
        columns = [scale(unit[:, i], *bounds[i]) for i in range(k)]
        return [list(row) for row in zip(*columns)]
    if design.kind == "sobol":
        return sobol_points(design, bounds)
    return morris_points(design, bounds, pool)


def sobol_points(design: Design, bounds: list[tuple[int, int]]) -> list[Point]:
    k, n, scrambles = len(bounds), design.n or 0, design.scrambles
    if scrambles == 1:
        unit = qmc.Sobol(d=2 * k, scramble=True, seed=design.seed).random_base2(
            int(math.log2(n)))
    else:
        # Each replicate its own scramble, from seeds that one design seed fixes.
        seeds = np.random.SeedSequence(design.seed).spawn(scrambles)
        unit = np.concatenate([qmc.Sobol(d=2 * k, scramble=True, seed=np.random.default_rng(s))
                               .random_base2(int(math.log2(n // scrambles))) for s in seeds])
    a = [scale(unit[:, i], *bounds[i]) for i in range(k)]
    b = [scale(unit[:, k + i], *bounds[i]) for i in range(k)]
    blocks = [a, b] + [[b[j] if j == i else a[j] for j in range(k)] for i in range(k)]
    if design.second_order:
        blocks += [[a[j] if j == i else b[j] for j in range(k)] for i in range(k)]
    return [[block[j][row] for j in range(k)] for block in blocks for row in range(n)]


def morris_trajectory(generator: Any, k: int, levels: int) -> list[Any]:
    # A start on the lower half of the levels, every parameter moved once by half the levels in
    # a random order; a parameter whose sign is drawn negative starts on the upper half instead
    # and moves down, so that both directions are sampled.
    half = levels // 2
    level = generator.integers(0, half, size=k)
    down = generator.integers(0, 2, size=k).astype(bool)
    level = np.where(down, level + half, level)
    order = generator.permutation(k)
    trajectory = [level.copy()]
    for i in order:
        level[i] += -half if down[i] else half
        trajectory.append(level.copy())
    return trajectory


def spread_choice(trajectories: list[Any], wanted: int) -> list[int]:
    """`wanted` of the trajectories (distinct ones only), chosen one at a time to add the most
    to the sum of the pairwise distances of those chosen (Campolongo et al. 2007's criterion,
    greedily)."""
    unique: list[int] = []
    seen: set[bytes] = set()
    for i, t in enumerate(trajectories):
        key = np.asarray(t).tobytes()
        if key not in seen:
            seen.add(key)
            unique.append(i)
    if len(unique) < wanted:
        fail(USAGE_EXIT, f"--pool: only {len(unique)} distinct trajectories for the {wanted} "
                         "asked (a larger pool, or more levels)")
    points = [np.asarray(trajectories[i], dtype=float) for i in unique]
    m = len(points)
    # The distance of two trajectories: the sum of the distances between their points.
    distance = np.zeros((m, m))
    for i in range(m):
        for j in range(i + 1, m):
            d = np.sqrt(((points[i][:, None, :] - points[j][None, :, :]) ** 2).sum(axis=2)).sum()
            distance[i, j] = distance[j, i] = d
    first = np.unravel_index(int(np.argmax(distance)), distance.shape)
    chosen = [int(first[0]), int(first[1])][:wanted]
    while len(chosen) < wanted:
        gain = distance[:, chosen].sum(axis=1)
        gain[chosen] = -1.0
        chosen.append(int(np.argmax(gain)))
    return [unique[i] for i in chosen]


def morris_points(design: Design, bounds: list[tuple[int, int]],
                  pool: Optional[int]) -> list[Point]:
    generator = np.random.Generator(np.random.PCG64(design.seed))
    k, levels, wanted = len(bounds), design.levels or DEFAULT_LEVELS, design.n or 0
    trajectories = [morris_trajectory(generator, k, levels) for _ in range(pool or wanted)]
    if pool is not None:
        trajectories = [trajectories[i] for i in spread_choice(trajectories, wanted)]
    points: list[Point] = []
    for trajectory in trajectories:
        for levels_of_point in trajectory:
            points.append([low + round(int(j) * (high - low) / (levels - 1))
                           for j, (low, high) in zip(levels_of_point, bounds)])
    return points


def resolve(request: DesignRequest, ranges: dict[str, tuple[int, int]],
            stored: Optional[Design] = None) -> tuple[Design, list[Point]]:
    """The design the request asks for, with its seed (given, the stored design's when that is
    the same design otherwise, or drawn), and its points. The one place a design is made, for a
    sweep and for `tools/sweep design` alike."""
    design = check_design(request, ranges)
    if design.kind == "grid":
        return design, []
    if stored is not None and request.scrambles is None and design.kind == "sobol" and \
            replace(design, scrambles=stored.scrambles) == replace(stored, seed=None):
        # A sweep of the earlier layout, run again as it was asked for then, stays itself.
        design = replace(design, scrambles=stored.scrambles)
    seed = request.seed
    if seed is None and stored is not None and replace(stored, seed=None) == design:
        seed = stored.seed
    if seed is None:
        seed = secrets.randbelow(2**32)
    design = replace(design, seed=seed)
    return design, draw(design, design.pool)


def grid_points(axes: dict[str, list[Value]]) -> list[Point]:
    return [list(p) for p in itertools.product(*axes.values())] if axes else [[]]


def table(header_lines: list[str], names: Sequence[str], points: Sequence[Sequence[Value]]) -> str:
    out = io.StringIO()
    for line in header_lines:
        out.write(line + "\n")
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["point"] + list(names))
    for index, values in enumerate(points):
        writer.writerow([index] + list(values))
    return out.getvalue()


def read_header(lines: list[str], where: str) -> Design:
    """The design of a table's '#' lines: kind, N, levels, seed, scrambles and ranges."""
    kind: Optional[str] = None
    ranges: dict[str, tuple[int, int]] = {}
    numbers: dict[str, int] = {}
    second_order = False
    for line in lines:
        match = re.fullmatch(r"#\s*(\w+)\s+(.*?)\s*", line)
        if not match:
            continue
        key, value = match.groups()
        if key == "design":
            kind = value
        elif key in ("N", "levels", "design_seed", "scrambles", "pool") and \
                re.fullmatch(r"[0-9]+", value):
            numbers[key] = int(value)
        elif key == "second_order":
            second_order = value == "yes"
        elif key == "range":
            r = re.fullmatch(r"(" + NAME_PATTERN + r")=([+-]?[0-9]+):([+-]?[0-9]+)", value)
            if not r:
                fail(DATA_EXIT, f"{where}: a '# range' line that is not Name=LO:HI: {value}")
            ranges[r.group(1)] = (int(r.group(2)), int(r.group(3)))
    if kind not in DESIGNS:
        fail(DATA_EXIT, f"{where}: no '# design' line naming one of {', '.join(DESIGNS)} "
                        "(tools/sweep design writes it)")
    assert kind is not None
    return Design(kind, ranges, numbers.get("N"), numbers.get("levels"),
                  numbers.get("design_seed"), max(1, numbers.get("scrambles", 1)), second_order,
                  numbers.get("pool"))
