"""A sweep's definition from the command line: its axes or design, its points, programs, heaps,
base parameters, ticks and seeds. Two sweeps with the same definition are the same sweep, whose
runs one can take over from the other."""

import itertools
import json
import os
import re
import secrets
import subprocess

from . import designs
from .common import (Fail, USAGE_EXIT, NAMES, HEAP, PROGRAM, MAX_HEAP_KIB, ParseInt)

TOOLS = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
ROOT = os.path.dirname(TOOLS)
BIN = os.path.join(ROOT, "build", "release", "bin")
DEFAULT_BASE = os.path.join(ROOT, "data", "drive_c", "apps", "msoffice", "access", "antdata.dat")
try:  # an installed copy: the installed programs and drive C:, relative to itself
    from .installed import BIN, DEFAULT_BASE  # noqa: F401
except ImportError:
    pass
PROGRAM_KINDS = ("colony", "colonyfix")


def AxisBounds(name, where):
    if name in NAMES:
        return -32768, 32767
    if name == HEAP:
        return 1, MAX_HEAP_KIB
    Fail(USAGE_EXIT, f"{where}: unknown parameter {name!r} (names: {' '.join(NAMES)} {HEAP})")


def ParseAxis(name, values_text, where, axes):
    """Name = v1, v2, ... into axes[Name]; `program` takes program names or paths."""
    name = name.strip()
    if name != PROGRAM:
        AxisBounds(name, where)
    if name in axes:
        Fail(USAGE_EXIT, f"{where}: {name} is given twice")
    texts = [v.strip() for v in values_text.split(",")]
    if texts == [""] or "" in texts:
        Fail(USAGE_EXIT, f"{where}: {name} needs values separated by commas")
    if name == PROGRAM:
        values = texts
    else:
        low, high = AxisBounds(name, where)
        values = [ParseInt(v, f"{where}: {name}", low, high) for v in texts]
    if len(set(values)) != len(values):
        Fail(USAGE_EXIT, f"{where}: {name} has a value twice")
    axes[name] = values


def ReadGrid(path, axes):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        Fail(USAGE_EXIT, f"grid file {path}: {e.strerror}")
    for number, line in enumerate(lines, 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if "=" not in line:
            Fail(USAGE_EXIT, f"{path}:{number}: expected 'Name = v1, v2, ...'")
        name, values = line.split("=", 1)
        ParseAxis(name, values, f"{path}:{number}", axes)


def ReadBase(path):
    """The first eleven tokens of a parameter file, as written (the program's token rules)."""
    try:
        with open(path, "rb") as f:
            data = f.read(1 << 20)
    except OSError as e:
        Fail(USAGE_EXIT, f"base file {path}: {e.strerror}")
    data = data.split(b"\x1a", 1)[0]  # code 26 ends the text
    tokens = re.findall(rb"[^\x00-\x20]+", data)
    if len(tokens) < len(NAMES):
        Fail(USAGE_EXIT, f"base file {path}: {len(tokens)} values, not {len(NAMES)}")
    tokens = [t.decode("latin-1") for t in tokens[: len(NAMES)]]
    for name, token in zip(NAMES, tokens):
        if not re.fullmatch(r"[+-]?[0-9]+|\$[0-9A-Fa-f]+", token):
            Fail(USAGE_EXIT, f"base file {path}: {name} is not a number: {token!r}")
    return tokens


def ResolveProgram(text):
    """(absolute path, kind, --version line) of a program named as `colony` (this tree's build)
    or by its path."""
    path = os.path.abspath(text if "/" in text else os.path.join(BIN, text))
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        Fail(USAGE_EXIT, f"--program {text}: not an executable file (build it first)")
    try:
        said = subprocess.run([path, "--version"], capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired) as e:
        Fail(USAGE_EXIT, f"--program {text}: cannot be run ({e})")
    version = said.stdout.strip()
    kind = version.split()[0] if version else ""
    if said.returncode != 0 or kind not in PROGRAM_KINDS:
        Fail(USAGE_EXIT, f"--program {text}: not colony or colonyfix (its --version says "
                         f"{version.splitlines()[0] if version else 'nothing'!r})")
    return path, kind, version


def Build(o, stored=None):
    """The definition of the sweep the options ask for, and the programs' kinds and versions.
    `stored` is the directory's earlier sweep, whose design seed is taken when the options give
    none and the design is the same otherwise."""
    axes, ranges = {}, {}
    if o.grid:
        ReadGrid(o.grid, axes)
    for entry in o.set:
        if "=" not in entry:
            Fail(USAGE_EXIT, f"--set {entry}: expected Name=v1,v2,...")
        name, values = entry.split("=", 1)
        ParseAxis(name, values, "--set", axes)
    for entry in o.range:
        designs.ParseRange(entry, "--range", AxisBounds, ranges)
    # --program and --heap-kib are axes of the grid when they list more than one value.
    fixed = {PROGRAM: None, HEAP: None}
    for name, given in ((PROGRAM, o.program), (HEAP, o.heap_kib)):
        if given is None:
            continue
        if name in axes or name in ranges:
            Fail(USAGE_EXIT, f"{name}: given twice (--{name.replace('_', '-')} and as an axis)")
        values = {}
        ParseAxis(name, given, f"--{name.replace('_', '-')}", values)
        if len(values[name]) == 1:
            fixed[name] = values[name][0]
        elif o.design != "grid":
            Fail(USAGE_EXIT, f"--{name.replace('_', '-')} {given}: one value with --design "
                             f"{o.design} (its points are drawn over --range alone)")
        else:
            axes = {name: values[name], **axes}
    if PROGRAM in axes and HEAP in axes and list(axes).index(HEAP) < list(axes).index(PROGRAM):
        axes = {PROGRAM: axes.pop(PROGRAM), **axes}
    if PROGRAM not in axes and fixed[PROGRAM] is None:
        fixed[PROGRAM] = "colony"
    if o.design == "grid":
        if ranges:
            Fail(USAGE_EXIT, "--range: only with --design lhs, sobol or morris (the grid takes "
                             "--set Name=v1,v2,... or --grid FILE)")
        if o.samples is not None or o.trajectories is not None or o.levels is not None \
                or o.design_seed is not None:
            Fail(USAGE_EXIT, "--samples, --trajectories, --levels and --design-seed: not with "
                             "--design grid")
    elif axes:
        Fail(USAGE_EXIT, f"--set and --grid: only with --design grid (--design {o.design} "
                         "takes --range Name=LO:HI)")
    if PROGRAM in ranges:
        Fail(USAGE_EXIT, "--range program: the program is not a number (--program a,b with "
                         "--design grid)")

    programs, kinds, versions = {}, {}, {}
    for label in axes.get(PROGRAM, [fixed[PROGRAM]]):
        path, kind, version = ResolveProgram(label)
        programs[label], kinds[label], versions[label] = path, kind, version
    varied = [n for n in list(axes) + list(ranges) if n in NAMES]
    if "colonyfix" in kinds.values() and (varied or o.base is not None):
        Fail(USAGE_EXIT, "colonyfix: its parameters are fixed (it refuses --params): sweep it "
                         "over --heap-kib and seeds only")
    base = ReadBase(o.base or DEFAULT_BASE)

    design = {"kind": o.design}
    if o.design == "grid":
        names = list(axes)
        points = [list(p) for p in itertools.product(*axes.values())] if names else [[]]
    else:
        n = designs.CheckDesign(o.design, ranges, o.samples, o.trajectories, o.levels)
        levels = (o.levels or designs.DEFAULT_LEVELS) if o.design == "morris" else None
        design.update({"ranges": {k: list(v) for k, v in ranges.items()}, "N": n,
                       "levels": levels})
        seed = o.design_seed
        if seed is None and stored is not None:
            earlier = dict(stored["definition"]["design"])
            seed_before = earlier.pop("design_seed", None)
            if earlier == Json(design):
                seed = seed_before
        if seed is None:
            seed = secrets.randbelow(2**32)
        design["design_seed"] = seed
        names = list(ranges)
        points = designs.Draw(o.design, ranges, o.samples, n if o.design == "morris" else None,
                              levels, seed)
    definition = {"design": design, "axes": names, "points": points, "fixed": fixed,
                  "programs": programs, "base": base, "ticks": o.ticks,
                  "seeds": [o.seed + i for i in range(o.runs)]}
    return Json(definition), kinds, versions


def Json(value):
    """As it reads back from sweep.json, so that definitions compare equal."""
    return json.loads(json.dumps(value))


def Difference(stored, wanted):
    """What makes two definitions two sweeps, in a few words, or None when they are one."""
    words = {"design": "design", "axes": "varied parameters", "points": "points",
             "fixed": "program or heap", "programs": "programs", "base": "base parameters",
             "ticks": "ticks", "seeds": "seeds"}
    for key, what in words.items():
        if stored.get(key) != wanted.get(key):
            if key in ("ticks",):
                return f"its {what} ({stored.get(key)} there, {wanted.get(key)} here)"
            if key == "seeds":
                s, w = stored.get(key) or [0], wanted[key]
                return (f"its seeds ({s[0]}..{s[-1]} there, {w[0]}..{w[-1]} here)")
            return f"its {what}"
    return None


def PointsTable(definition):
    d = definition["design"]
    ranges = {k: tuple(v) for k, v in d.get("ranges", {}).items()}
    lines = designs.HeaderLines(d["kind"], ranges, d.get("N"), d.get("levels"),
                                d.get("design_seed"), definition["axes"])
    return designs.Table(lines, definition["axes"], definition["points"])
