#!/usr/bin/env python3
"""tools/plot_stats end to end: real statistics files of the built colony in, PNGs out.

Each picture must be a PNG of the asked size showing the four kinds in the screen's colours;
the ensemble's bands must be the percentiles of the runs; bad input is one line and an exit
code, and leaves no picture.
  plot_stats_test.py COLONY_BIN
"""

import os
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
TOOL = os.path.join(ROOT, "tools", "plot_stats")
KINDS = {"bugs": (0x00, 0xAA, 0x00), "cubs": (0x00, 0xAA, 0xAA), "slaves": (0xFF, 0x55, 0x55),
         "hunters": (0xFF, 0xFF, 0xFF)}
failures = []


def Check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def ReadPng(path):
    """(width, height, set of RGB colours) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour_type = header[:4]
    if depth != 8 or colour_type not in (2, 6):
        raise ValueError(f"depth {depth}, colour type {colour_type}")
    step = 3 if colour_type == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    colours, previous, at = set(), bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        colours.update(bytes(line[i : i + 3]) for i in range(0, stride, step))
        previous = line
    return width, height, colours


def Plot(args, cwd):
    return subprocess.run([TOOL] + args, cwd=cwd, capture_output=True, text=True)


def Rows(path):
    lines = [l for l in open(path).read().splitlines() if not l.startswith("# ")]
    names = lines[0].split(",")
    return [dict(zip(names, map(float, l.split(",")))) for l in lines[1:]]


def main():
    colony = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as d:
        made = subprocess.run([colony, "--headless", "--runs", "5", "--seed", "1", "--ticks",
                               "1500", "--stats", "e.csv"], cwd=d, stdin=subprocess.DEVNULL,
                              capture_output=True)
        Check(made.returncode == 0, f"the ensemble: {made.stderr}")
        runs = [f"e-{s}.csv" for s in range(1, 6)]

        cases = [  # arguments, size, kinds whose colour must show
            (["-o", "one.png", "e-2.csv"], (1200, 700), list(KINDS)),
            (["--linear", "--size", "640x480", "-o", "lin.png", "e-2.csv"], (640, 480),
             list(KINDS)),
            (["--data", "bands.csv", "-o", "bands.png"] + runs, (1200, 900), list(KINDS)),
            (["--phase", "--title", "seed 2", "-o", "phase.png", "e-2.csv"], (1200, 700), []),
        ]
        for args, size, kinds in cases:
            r = Plot(args, d)
            Check(r.returncode == 0 and r.stderr == "", f"{args}: exit {r.returncode}: {r.stderr}")
            picture = os.path.join(d, args[args.index("-o") + 1])
            try:
                width, height, colours = ReadPng(picture)
            except (OSError, ValueError) as e:
                Check(False, f"{args}: {e}")
                continue
            Check((width, height) == size, f"{args}: {width}x{height}, not {size}")
            Check(os.path.getsize(picture) > 5000, f"{args}: an almost empty picture")
            for kind in kinds:
                Check(bytes(KINDS[kind]) in colours, f"{args}: no {kind} colour")
            Check(len(colours) > 20, f"{args}: {len(colours)} colours only")

        # Each band is the runs' percentiles, tick by tick (linear between the sorted runs).
        tables = [Rows(os.path.join(d, f)) for f in runs]
        bands = Rows(os.path.join(d, "bands.csv"))
        Check(len(bands) == 1500, f"{len(bands)} ticks of bands")
        for t in (0, 700, 1499):
            for kind in KINDS:
                values = sorted(table[t][kind] for table in tables)
                p10, _, _, _, p50, _, _, _, p90 = statistics.quantiles(values, n=10,
                                                                       method="inclusive")
                got = [bands[t][f"{kind}_p{p}"] for p in (10, 50, 90)]
                Check(all(abs(a - b) < 1e-3 * max(1, b) for a, b in zip(got, [p10, p50, p90])),
                      f"tick {t + 1} {kind}: bands {got}, runs {values}")
            Check(bands[t]["runs"] == 5 and bands[t]["tick"] == t + 1, f"tick {t + 1}: {bands[t]}")

        with open(os.path.join(d, "not_stats.csv"), "w") as f:
            f.write("a,b\n1,2\n")
        with open(os.path.join(d, "shifted.csv"), "w") as f:
            lines = open(os.path.join(d, runs[0])).read().splitlines()
            f.write("\n".join(lines[:5] + lines[6:]) + "\n")  # tick 1 missing
        bad = [  # arguments, exit code, what the line says
            (["e-1.csv"], 64, "-o OUT.png"),
            (["-o", "x.jpg", "e-1.csv"], 64, "must end in .png"),
            (["-o", "x.png"], 64, "no statistics file"),
            (["-o", "x.png", "--phase", "e-1.csv", "e-2.csv"], 64, "--phase: one run's file"),
            (["-o", "x.png", "--size", "10", "e-1.csv"], 64, "--size"),
            (["-o", "x.png", "--bogus", "e-1.csv"], 64, "unknown option: --bogus"),
            (["-o", "x.png", "missing.csv"], 65, "missing.csv: no such file"),
            (["-o", "x.png", "not_stats.csv"], 65, "not a statistics file"),
            (["-o", "x.png", "e-1.csv", "shifted.csv"], 65, "shifted.csv: tick 2"),
            (["-o", "no/such/dir/x.png", "e-1.csv"], 1, "cannot write no/such/dir/x.png"),
        ]
        for args, code, says in bad:
            r = Plot(args, d)
            Check(r.returncode == code, f"{args}: exit {r.returncode}, not {code}")
            Check(r.stderr.count("\n") == 1 and r.stderr.startswith("plot_stats: ")
                  and says in r.stderr, f"{args}: said {r.stderr!r}")
            Check(not os.path.exists(os.path.join(d, "x.png")), f"{args}: left a picture")
        leftovers = [n for n in os.listdir(d) if ".tmp-" in n]
        Check(not leftovers, f"temporary files left: {leftovers}")
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
