#!/usr/bin/env python3
"""tools/plot_stats end to end: real statistics files of the built colony in, pictures out.

Each picture must be a PNG or SVG of the asked size showing the four kinds in the screen's
colours, a log axis labelling its 0; the ensemble's bands must be the percentiles of the runs,
every digit kept; files of different programs, parameters, heaps, lengths or one seed twice are
refused unless --mixed, which says what differs and where fewer runs stand behind a band; bad
input is one line and an exit code, and leaves no picture.
  plot_stats_test.py COLONY_BIN   (colonyfix is taken from beside it)
"""

import hashlib
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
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


def ReadSvg(path):
    """(width, height, set of RGB colours of strokes and fills, [(text, anchor)] of its texts)."""
    root = ElementTree.parse(path).getroot()
    colours, texts = set(), []

    def Walk(node, anchor):
        anchor = node.get("text-anchor", anchor)
        for name in ("stroke", "fill"):
            value = node.get(name, "")
            if value.startswith("rgb("):
                colours.add(bytes(int(v) for v in value[4:-1].split(",")))
        if node.tag.endswith("}text"):
            texts.append(("".join(node.itertext()).strip(), anchor))
        for child in node:
            Walk(child, anchor)

    Walk(root, "")
    return int(root.get("width")), int(root.get("height")), colours, texts


def ReadPicture(path):
    if path.lower().endswith(".svg"):
        return ReadSvg(path)
    return ReadPng(path) + ([],)


def PngText(path):
    """The tEXt chunks of a PNG, by keyword."""
    data = open(path, "rb").read()
    at, text = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at: at + 8])
        if kind == b"tEXt":
            key, value = data[at + 8: at + 8 + length].split(b"\0", 1)
            text[key.decode("latin-1")] = value.decode("latin-1")
        at += 12 + length
    return text


def Plot(args, cwd):
    return subprocess.run([TOOL] + args, cwd=cwd, capture_output=True, text=True)


def Rows(path):
    lines = [l for l in open(path).read().splitlines() if not l.startswith("# ")]
    names = lines[0].split(",")
    return [dict(zip(names, map(float, l.split(",")))) for l in lines[1:]]


def Colony(binary, args, cwd):
    made = subprocess.run([binary, "--headless"] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    Check(made.returncode == 0, f"{args}: {made.stderr}")


def FakeStats(path, seed, counts):
    """A statistics file of one program and setup, of `seed`, a row per tick of `counts`."""
    with open(path, "w") as f:
        f.write(f"# program colony 1.0.0\n# seed {seed}\n# parameters P=1\n# heap_kib 65536\n")
        f.write("tick,bugs,cubs,slaves,hunters\n")
        for tick, n in enumerate(counts, 1):
            f.write(f"{tick},{n},{n + 1},{n + 2},0\n")


def main():
    colony = os.path.realpath(sys.argv[1])
    colonyfix = os.path.join(os.path.dirname(colony), "colonyfix")
    with tempfile.TemporaryDirectory() as d:
        Colony(colony, ["--runs", "5", "--seed", "1", "--ticks", "1500", "--stats", "e.csv"], d)
        runs = [f"e-{s}.csv" for s in range(1, 6)]

        cases = [  # arguments, size, kinds whose colour must show, a log axis
            (["-o", "one.png", "e-2.csv"], (1200, 700), list(KINDS), True),
            (["-o", "one.svg", "e-2.csv"], (1200, 700), list(KINDS), True),
            (["--linear", "--size", "640x480", "-o", "lin.png", "e-2.csv"], (640, 480),
             list(KINDS), False),
            (["--data", "bands.csv", "-o", "bands.png"] + runs, (1200, 900), list(KINDS), True),
            (["-o", "bands.SVG", "--size", "900x800"] + runs, (900, 800), list(KINDS), True),
            (["--phase", "--title", "seed 2", "-o", "phase.png", "e-2.csv"], (1200, 700), [], True),
            (["--phase", "-o", "phase.svg", "e-2.csv"], (1200, 700), [], True),
        ]
        for args, size, kinds, log in cases:
            r = Plot(args, d)
            Check(r.returncode == 0 and r.stderr == "", f"{args}: exit {r.returncode}: {r.stderr}")
            picture = os.path.join(d, args[args.index("-o") + 1])
            try:
                width, height, colours, texts = ReadPicture(picture)
            except (OSError, ValueError, ElementTree.ParseError) as e:
                Check(False, f"{args}: {e}")
                continue
            Check((width, height) == size, f"{args}: {width}x{height}, not {size}")
            Check(os.path.getsize(picture) > 5000, f"{args}: an almost empty picture")
            for kind in kinds:
                Check(bytes(KINDS[kind]) in colours, f"{args}: no {kind} colour")
            if picture.lower().endswith(".png"):
                Check(len(colours) > 20, f"{args}: {len(colours)} colours only")
            else:
                # The count axis (labels on the left, anchored at their end) names its 0, and
                # so does a phase picture's prey axis (centred under it) on a log scale.
                left = [t for t, anchor in texts if anchor == "end"]
                Check("0" in left and (not log or "1" in left), f"{args}: count axis {left}")
                if "--phase" in args:
                    below = [t for t, anchor in texts if anchor == "middle"]
                    Check("0" in below and "1" in below, f"{args}: prey axis {below}")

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

        # Every digit of a count past a million, and of the percentiles between two of them.
        FakeStats(os.path.join(d, "big-1.csv"), 1, [1045983, 1045983, 12])
        FakeStats(os.path.join(d, "big-2.csv"), 2, [1045983, 1045984, 7])
        r = Plot(["--data", "big.csv", "-o", "big.png", "big-1.csv", "big-2.csv"], d)
        Check(r.returncode == 0, f"big counts: {r.stderr}")
        lines = open(os.path.join(d, "big.csv")).read().splitlines()
        big = [l for l in lines if not l.startswith("# ")]
        # Where the table and the picture came from: the tool, the command, each input's hash.
        notes = [l for l in lines if l.startswith("# ")]
        digest = hashlib.sha256(open(os.path.join(d, "big-1.csv"), "rb").read()).hexdigest()
        Check(notes[:1] == ["# tool tools/plot_stats"] and
              "# command tools/plot_stats --data big.csv -o big.png big-1.csv big-2.csv" in notes
              and f"# input big-1.csv sha256 {digest}" in notes, f"the table's notes: {notes}")
        chunks = PngText(os.path.join(d, "big.png"))
        Check(chunks.get("tool") == "tools/plot_stats" and "written" in chunks,
              f"the picture's text chunks: {chunks}")
        Check(big[1].startswith("1,1045983,1045983,1045983,1045984,1045984,1045984,")
              and big[2].startswith("2,1045983.1,1045983.5,1045983.9,")
              and big[3].startswith("3,7.5,9.5,11.5,"), f"big counts: {big}")

        # Runs that do not go together: refused, or drawn with --mixed, which says what differs.
        with open(os.path.join(d, "hunters.dat"), "w") as f:
            f.write("500 500 1200 2000 75 150 200 100 20 3 40\n")
        Colony(colonyfix, ["--seed", "6", "--ticks", "1500", "--stats", "fix.csv"], d)
        Colony(colony, ["--seed", "6", "--ticks", "1500", "--params", "hunters.dat", "--stats",
                        "params.csv"], d)
        Colony(colony, ["--seed", "6", "--ticks", "1500", "--heap-kib", "1024", "--stats",
                        "heap.csv"], d)
        Colony(colony, ["--seed", "6", "--ticks", "1000", "--stats", "short.csv"], d)
        Colony(colony, ["--seed", "7", "--ticks", "1000", "--params", "hunters.dat", "--stats",
                        "hunters.csv"], d)
        mixes = [  # the odd file, what the refusal says, what the title says
            ("fix.csv", "fix.csv: made by colonyfix 1.0.0, e-1.csv by colony 1.0.0", "programs"),
            ("params.csv", "params.csv: other parameters than e-1.csv", "parameters"),
            ("heap.csv", "heap.csv: a heap of 1024 KiB, e-1.csv of 768 KiB", "heaps"),
            ("short.csv", "short.csv: ticks 1-1000 where e-1.csv has 1-1500 (its run ended: "
             "ticks)", "lengths"),
            ("e-3.csv", "e-3.csv: the run of seed 3 again, as in e-3.csv", "a seed twice"),
        ]
        for odd, says, title in mixes:
            r = Plot(["-o", "x.png"] + runs + [odd], d)
            Check(r.returncode == 65 and r.stderr == f"plot_stats: {says}; --mixed draws them "
                  "together\n", f"{odd}: exit {r.returncode}, said {r.stderr!r}")
            Check(not os.path.exists(os.path.join(d, "x.png")), f"{odd}: left a picture")
            r = Plot(["--mixed", "--data", "mixed.csv", "-o", "mixed.svg"] + runs + [odd], d)
            Check(r.returncode == 0, f"--mixed {odd}: exit {r.returncode}: {r.stderr}")
            texts = [t for t, _ in ReadSvg(os.path.join(d, "mixed.svg"))[3]]
            seeds = "1-6" if odd != "e-3.csv" else "1-3, 3-5"
            Check(f"colony, 6 runs (seeds {seeds}), mixed: {title}: median and 10-90 % band"
                  in texts, f"--mixed {odd}: titles {[t for t in texts if 'runs' in t]}")
            # Fewer runs behind the band once the short run has ended, and the picture says so.
            behind = [row["runs"] for row in Rows(os.path.join(d, "mixed.csv"))]
            fewer = odd == "short.csv"
            Check(behind == ([6] * 1000 + [5] * 500 if fewer else [6] * 1500),
                  f"--mixed {odd}: runs behind the band {sorted(set(behind))}")
            Check(("runs behind the band" in texts) == fewer, f"--mixed {odd}: the count shown")
        # A file may differ in more than one way: the title names every way any file differs.
        r = Plot(["--mixed", "-o", "all.svg", "e-1.csv", "fix.csv", "params.csv", "heap.csv",
                  "short.csv", "hunters.csv"], d)
        Check(r.returncode == 0, f"--mixed of all: {r.stderr}")
        texts = [t for t, _ in ReadSvg(os.path.join(d, "all.svg"))[3]]
        Check("colony, 6 runs (seeds 1, 6, 6, 6, 6, 7), mixed: programs, parameters, heaps, "
              "lengths: median and 10-90 % band" in texts,
              f"--mixed of all: titles {[t for t in texts if 'runs (' in t]}")

        with open(os.path.join(d, "not_stats.csv"), "w") as f:
            f.write("a,b\n1,2\n")
        with open(os.path.join(d, "shifted.csv"), "w") as f:
            lines = open(os.path.join(d, runs[0])).read().splitlines()
            first = next(i for i, l in enumerate(lines) if l.startswith("1,"))
            f.write("\n".join(lines[:first] + lines[first + 1:]) + "\n")  # tick 1 missing
        bad = [  # arguments, exit code, what the line says
            (["e-1.csv"], 64, "-o OUT.png"),
            (["-o", "x.jpg", "e-1.csv"], 64, "must end in .png or .svg"),
            (["-o", "x.png"], 64, "no statistics file"),
            (["-o", "x.png", "--phase", "e-1.csv", "e-2.csv"], 64, "--phase: one run's file"),
            (["-o", "x.png", "--size", "10", "e-1.csv"], 64, "--size"),
            (["-o", "x.png", "--bogus", "e-1.csv"], 64, "unknown option: --bogus"),
            (["-o", "x.png", "missing.csv"], 65, "missing.csv: no such file"),
            (["-o", "x.png", "not_stats.csv"], 65, "not a statistics file"),
            (["-o", "x.png", "e-1.csv", "shifted.csv"], 65, "shifted.csv: ticks 2-1500 where"),
            (["--mixed", "-o", "x.png", "e-1.csv", "shifted.csv"], 65, "shifted.csv: tick 2"),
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
