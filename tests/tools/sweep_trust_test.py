#!/usr/bin/python3
"""What a sweep's files say of themselves, and sweeps whose files are damaged.

Provenance: the binary's SHA-256 in sweep.json, the tables' and run files' '#' lines, the
pictures' text chunks, the host of every run, the RO-Crate (read as JSON: its entities, their
links and every file's hash), and a sweep run again with another binary refused unless --fresh.
Damage: a bad byte or a directory in place of a run file, sweep.json with a null, a list or a
deeply nested definition, a disk too full for sweep.json, SIGINT at any moment once the tool
runs: each run again or refused in one line, never a traceback; a run that lost only its
end-of-run checkpoint is a whole run, and a run that reaches its ticks writes none (a sweep on a
disk too small for a run's state).
  sweep_trust_test.py COLONY_BIN files    provenance, damaged files, interrupts
  sweep_trust_test.py COLONY_BIN series   kept series, reductions, indices over time
"""

import csv
import gzip
import hashlib
import json
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from checks import TOOL, Check, FrozenKill, Temporaries, Verdict  # noqa: E402

GRID = ["--set", "HunterLifeSpan=600,2000", "--set", "SlaveLitter=10,20", "--runs", "2",
        "--ticks", "200", "--jobs", "4"]


def Sweep(args, env=None):
    return subprocess.run([TOOL] + args, capture_output=True, text=True, env=env)


def Sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def Notes(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.startswith("# ")]


def Rows(path):
    with open(path, encoding="utf-8") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def PngText(path):
    """The tEXt chunks of a PNG whose every chunk's CRC is right; None otherwise."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, text = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at: at + 8])
        body = data[at + 8: at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length: at + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            return None
        if kind == b"tEXt":
            key, value = body.split(b"\0", 1)
            text[key.decode("latin-1")] = value.decode("latin-1")
        at += 12 + length
    return text


def OneLine(said, code, says, what):
    Check(said.returncode == code and len(said.stderr.splitlines()) == 1 and
          says in said.stderr and "Traceback" not in said.stderr,
          f"{what}: exit {said.returncode} (not {code}): {said.stderr.strip()[-400:]}")


def Provenance(tmp, colony, env):
    program = os.path.join(tmp, "colony-copy")
    shutil.copy(colony, program)
    d = os.path.join(tmp, "prov")
    said = Sweep(GRID + ["--program", program, d], env)
    Check(said.returncode == 0, f"the sweep: {said.stderr}")
    digest = Sha256(program)
    with open(os.path.join(d, "sweep.json")) as f:
        stored = json.load(f)
    Check(stored["binaries"] == {program: digest}, f"sweep.json's binaries: {stored['binaries']}")
    table = os.path.join(d, "sweep.csv")
    keys = {line.split()[1] for line in Notes(table)}
    Check({"tool", "tool_version", "command", "written", "design", "seeds", "program",
           "program_sha256", "sweep_command"} <= keys, f"sweep.csv's notes: {sorted(keys)}")
    Check(f"# program_sha256 {digest}" in Notes(table), "sweep.csv names another binary")
    rows = Rows(table)
    Check(len(rows) == 8 and all(r["host"] == os.uname().nodename for r in rows),
          f"the rows' host: {[r.get('host') for r in rows]}")
    run_file = os.path.join(d, "runs", "p0002-s2.csv")
    Check(any(n.startswith("# sweep_run point=2 seed=2 ") and f"host={os.uname().nodename}" in n
              for n in Notes(run_file)) and f"# program_sha256 {digest}" in Notes(run_file),
          f"a run's notes: {Notes(run_file)}")

    picture = os.path.join(tmp, "heat.png")
    said = Sweep(["heatmap", d, "--output", "peak_bugs", "--plot", picture])
    Check(said.returncode == 0 and "# tool tools/sweep" in said.stdout and
          f"# program_sha256 {digest}" in said.stdout, f"heatmap's notes: {said.stdout[:300]}")
    text = PngText(picture) or {}
    Check(text.get("tool") == "tools/sweep" and text.get("program_sha256") == digest and
          "heatmap" in text.get("command", "") and "written" in text,
          f"the heatmap's text chunks: {text}")

    # The RO-Crate: the sweep, its program, its objects and results, each file's hash.
    with open(os.path.join(d, "ro-crate-metadata.json")) as f:
        crate = json.load(f)
    graph = {e["@id"]: e for e in crate["@graph"]}
    root = graph.get("./", {})
    Check(crate["@context"] == "https://w3id.org/ro/crate/1.1/context" and
          graph.get("ro-crate-metadata.json", {}).get("about") == {"@id": "./"} and
          root.get("conformsTo") == {"@id": "https://w3id.org/ro/wfrun/process/0.5"},
          "the crate's descriptor and root")
    action = graph.get(root.get("mentions", {}).get("@id"), {})
    Check(action.get("@type") == "CreateAction", f"the sweep's action: {action}")
    instruments = [graph.get(i["@id"], {}) for i in action.get("instrument", [])]
    Check(len(instruments) == 1 and instruments[0].get("@type") == "SoftwareApplication" and
          instruments[0].get("sha256") == digest and
          instruments[0].get("softwareVersion") == "1.0.0" and
          instruments[0].get("identifier", "").startswith("commit "),
          f"the instrument: {instruments}")
    objects = {o["@id"] for o in action.get("object", [])}
    results = {r["@id"] for r in action.get("result", [])}
    runs = {f"runs/{n}" for n in os.listdir(os.path.join(d, "runs"))}
    Check({"sweep.json", "points.csv"} <= objects and results == {"sweep.csv"} | runs,
          f"objects {sorted(objects)}, results {sorted(results)}")
    parts = {p["@id"] for p in root.get("hasPart", [])}
    Check(objects | results <= parts, "the root does not list every file")
    for name in objects | results:
        entity = graph.get(name, {})
        Check(entity.get("@type") == "File" and
              entity.get("sha256") == Sha256(os.path.join(d, name)) and
              entity.get("contentSize") == str(os.path.getsize(os.path.join(d, name))),
              f"{name}: {entity}")

    # Another binary under the same name: runs of two builds are never mixed.
    with open(program, "ab") as f:
        f.write(b"\0rebuilt")
    os.remove(os.path.join(d, "runs", "p0003-s2.csv"))
    said = Sweep(GRID + ["--program", program, d], env)
    OneLine(said, 64, digest[:16], "a sweep run again with another binary")
    Check(Sha256(program)[:16] in said.stderr and not os.path.exists(
        os.path.join(d, "runs", "p0003-s2.csv")), f"both binaries named: {said.stderr}")
    said = Sweep(GRID + ["--program", program, "--fresh", d], env)
    with open(os.path.join(d, "sweep.json")) as f:
        Check(said.returncode == 0 and json.load(f)["binaries"] == {program: Sha256(program)},
              f"--fresh with the new binary: {said.stderr}")
    print("ok: provenance in every file, the crate's hashes, another binary refused")


def Damaged(tmp, colony, env):
    d = os.path.join(tmp, "damaged")
    common = GRID + ["--program", colony, d]
    Check(Sweep(common, env).returncode == 0, "the sweep")
    run_file = os.path.join(d, "runs", "p0001-s1.csv")
    with open(run_file, "ab") as f:
        f.write(b"\xff\xfe")
    said = Sweep(["merge", d])
    Check(said.returncode == 1 and "Traceback" not in said.stderr and
          "p0001-s1.csv is not a summary" in said.stderr and "1 of 8 runs missing" in
          said.stderr, f"merge with a bad byte: {said.stderr}")
    said = Sweep(common, env)
    Check(said.returncode == 0 and "7 of 8 runs kept" in said.stderr and
          len(Rows(os.path.join(d, "sweep.csv"))) == 8, f"run again: {said.stderr}")
    os.remove(run_file)
    os.mkdir(run_file)
    said = Sweep(["merge", d])
    Check(said.returncode == 1 and "Traceback" not in said.stderr, f"merge: {said.stderr}")
    OneLine(Sweep(common, env), 64, "a directory where the row of p0001 seed 1 goes",
            "a directory in place of a run file")
    os.rmdir(run_file)
    # A FIFO is not read (nothing would ever write it), and the file of the same seed's run of
    # another point is not this run's: neither is merged, both are run again.
    os.mkfifo(run_file)
    try:
        said = subprocess.run([TOOL, "merge", d], capture_output=True, text=True, timeout=60)
        Check(said.returncode == 1 and "p0001-s1.csv is not a summary" in said.stderr,
              f"merge with a FIFO for a run file: {said.stderr}")
    except subprocess.TimeoutExpired:
        Check(False, "merge waits on a FIFO in place of a run file")
    os.remove(run_file)
    shutil.copy(os.path.join(d, "runs", "p0000-s1.csv"), run_file)
    said = Sweep(["merge", d])
    Check(said.returncode == 1 and "p0001-s1.csv is not a summary" in said.stderr,
          f"merge with another point's run file: {said.stderr}")
    said = Sweep(common, env)
    Check(said.returncode == 0 and "7 of 8 runs kept" in said.stderr,
          f"run again after another point's run file: {said.stderr}")

    with open(os.path.join(d, "sweep.json")) as f:
        good = json.load(f)
    deep = json.dumps(good).replace('"definition": ', '"definition": ' + "[" * 100000, 1)
    cases = {"null": json.dumps(dict(good, definition=None)),
             "a list": json.dumps(dict(good, definition=[])),
             "points of words": json.dumps(dict(good, definition=dict(
                 good["definition"], points="many"))),
             "nested too deeply": deep}
    for what, text in cases.items():
        with open(os.path.join(d, "sweep.json"), "w") as f:
            f.write(text)
        for args in (common, ["merge", d], ["analyze", d, "--output", "peak_bugs"],
                     ["heatmap", d, "--output", "peak_bugs"], ["run", d, "0", "1"]):
            said = Sweep(args, env)
            OneLine(said, 64, "sweep.json", f"{args[0]} of a sweep.json with {what}")
        said = Sweep(common + ["--fresh"], env)
        Check(said.returncode == 0, f"--fresh over a sweep.json with {what}: {said.stderr}")
    # A bad byte: refused, and still the tool's own file to replace.
    with open(os.path.join(d, "sweep.json"), "rb") as f:
        good_bytes = f.read()
    with open(os.path.join(d, "sweep.json"), "wb") as f:
        f.write(good_bytes.replace(b'"created": "', b'"created": "\xff', 1))
    OneLine(Sweep(["merge", d]), 64, "sweep.json", "merge of a sweep.json with a bad byte")
    said = Sweep(common + ["--fresh"], env)
    Check(said.returncode == 0, f"--fresh over a sweep.json with a bad byte: {said.stderr}")
    print("ok: damaged run files run again, damaged sweep.json refused in one line")


def Interrupted(tmp, colony, env):
    """SIGINT at moments from the tool's first line on through its preparing and its runs: 130
    every time, one line at most."""
    codes = []
    for trial in range(24):
        d = os.path.join(tmp, f"int{trial}")
        tool = subprocess.Popen([TOOL, "--design", "sobol", "--samples", "16", "--range",
                                 "HunterLifeSpan=300:900", "--ticks", "3000", "--program",
                                 colony, "--jobs", "2", d], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=env)
        # Until the tool's first line has run (it takes SIGTERM, bit 15 of SigCgt), the
        # interpreter is still starting and its own handler would end it.
        end = time.monotonic() + 10
        while time.monotonic() < end:
            try:
                with open(f"/proc/{tool.pid}/status") as f:
                    caught = next(int(l.split()[1], 16) for l in f if l.startswith("SigCgt"))
            except (OSError, StopIteration):
                break
            if caught & (1 << (signal.SIGTERM - 1)):
                break
        time.sleep(trial * 0.012)
        tool.send_signal(signal.SIGINT)
        out, err = tool.communicate(timeout=120)
        codes.append(tool.returncode)
        Check(tool.returncode == 130 and "Traceback" not in err and len(err.splitlines()) <= 2,
              f"SIGINT after {trial * 12} ms: exit {tool.returncode}: {err[-300:]}")
    print(f"ok: SIGINT at 24 moments from 0 to {23 * 12} ms: exits {sorted(set(codes))}")


def FakeProgram(path, code, complaint):
    """A program that says it is colony, prints a whole summary row and ends with `code`,
    saying `complaint` on stderr."""
    with open(path, "w") as f:
        f.write(f"""#!/bin/sh
case " $* " in *" --version "*) echo "colony 1.0.0"; exit 0;; esac
seed=1; ticks=1
while [ $# -gt 0 ]; do
  case $1 in --seed) seed=$2;; --ticks) ticks=$2;; esac; shift
done
echo "seed,ticks,peak_bugs,end,wall_s"
echo "$seed,$ticks,5,ticks,0.001"
echo "{complaint}" >&2
exit {code}
""")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def LostCheckpoint(tmp, env):
    """A run that reached its end but could not write its end-of-run checkpoint (a full disk)
    is whole: its row is merged. Another lost output is a failed run."""
    for name, complaint, code in (
            ("checkpoint", "colony: cannot write the checkpoint x.ckpt: No space left on "
                           "device", 0),
            ("stats", "colony: cannot write the statistics file s.csv: No space left on "
                      "device", 1)):
        program = os.path.join(tmp, f"fake-{name}")
        FakeProgram(program, 74, complaint)
        d = os.path.join(tmp, f"lost-{name}")
        said = Sweep(["--set", "SlaveLitter=10,20", "--ticks", "7", "--program", program, d],
                     env)
        Check(said.returncode == code, f"a run that lost its {name}: exit {said.returncode}: "
                                       f"{said.stderr}")
        if code == 0:
            Check(len(Rows(os.path.join(d, "sweep.csv"))) == 2, "its rows are not merged")
    print("ok: a run that lost only its end-of-run checkpoint is whole")


def FullDisk(tmp, colony, env):
    if os.geteuid() != 0 or shutil.which("mount") is None:
        print("skipped: a full disk needs a tmpfs of our own (root)")
        return
    disk = os.path.join(tmp, "disk")
    os.mkdir(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk]).returncode:
        print("skipped: no tmpfs could be mounted")
        return
    try:
        filler = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(filler, b"\0" * 512):
                pass
        except OSError:
            pass
        os.close(filler)
        said = Sweep(["--set", "SlaveLitter=10", "--ticks", "5", "--program", colony,
                      os.path.join(disk, "sw")], env)
        OneLine(said, 74, "No space left on device", "sweep.json on a full disk")
        left = Temporaries(os.path.join(disk, "sw"))
        Check(not left, f"temporary files left: {left}")
    finally:
        subprocess.run(["umount", disk])
    print("ok: a disk too full for sweep.json is one line, exit 74")


def NoFinalCheckpoint(tmp, colony, env):
    """A run that reaches its ticks writes no checkpoint: on a disk with room for the sweep's
    rows but not for a run's state (a 200 KB tmpfs, when one can be mounted) the sweep is done,
    and no run leaves a checkpoint or says it could not write one. A wrapper of the program
    notes both."""
    notes = os.path.join(tmp, "checkpoint-notes")
    program = os.path.join(tmp, "colony-watched")
    with open(program, "w") as f:
        f.write(f"""#!/bin/sh
err="{tmp}/watched-$$.err"
"{colony}" "$@" 2>"$err"; code=$?
grep checkpoint "$err" >> "{notes}"; cat "$err" >&2; rm -f "$err"
prev=
for a; do
  case $prev in --checkpoint|--checkpoint-if-stopped)
    [ $code = 0 ] && [ -e "$a" ] && echo "left: $a" >> "{notes}";;
  esac
  prev=$a
done
exit $code
""")
    os.chmod(program, 0o755)
    disk = os.path.join(tmp, "small-disk")
    os.mkdir(disk)
    mounted = os.geteuid() == 0 and shutil.which("mount") is not None and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=200k", "tmpfs", disk]).returncode == 0
    try:
        open(notes, "w").close()
        said = Sweep(["--set", "HunterLifeSpan=600,2000", "--runs", "3", "--ticks", "2000",
                      "--jobs", "1", "--program", program, os.path.join(disk, "sw")], env)
        Check(said.returncode == 0 and len(Rows(os.path.join(disk, "sw", "sweep.csv"))) == 6,
              f"the sweep on {'a 200 KB disk' if mounted else 'a disk'}: exit "
              f"{said.returncode}: {said.stderr}")
        with open(notes) as f:
            said = f.read()
        Check(said == "", f"runs that reached their ticks wrote checkpoints: {said[:400]}")
    finally:
        if mounted:
            subprocess.run(["umount", disk])
    print(f"ok: no run that reached its ticks writes a checkpoint "
          f"({'on a 200 KB tmpfs' if mounted else 'no tmpfs could be mounted'})")


def Series(path):
    """The rows of a kept statistics file, by column."""
    with gzip.open(path, "rt") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def KeptSeries(tmp, colony, env):
    """--keep-stats: each run's whole series, also of runs stopped by SIGTERM or killed outright
    and run again; reductions of them as outputs; the indices over time."""
    common = ["--set", "SlaveLitter=15,25", "--runs", "2", "--ticks", "3000",
              "--checkpoint-every", "400", "--keep-stats", "--program", colony, "--jobs", "2"]
    reference = os.path.join(tmp, "series_ref")
    Check(Sweep(common + [reference], env).returncode == 0, "the reference sweep")
    names = sorted(os.listdir(os.path.join(reference, "stats")))
    Check(names == [f"p000{p}-s{s}.csv.gz" for p in (0, 1) for s in (1, 2)], f"kept: {names}")
    expected = {n: Series(os.path.join(reference, "stats", n)) for n in names}
    Check(all([int(r["tick"]) for r in rows] == list(range(1, 3001))
              for rows in expected.values()), "a kept series is not every tick once")
    # The same run alone, as the program writes it.
    alone = os.path.join(tmp, "alone.csv")
    point = os.path.join(reference, "points", "p0001.dat")
    subprocess.run([colony, "--headless", "--seed", "2", "--ticks", "3000", "--params", point,
                    "--stats", alone], capture_output=True, cwd=tmp)
    with open(alone) as f:
        own = list(csv.DictReader(line for line in f if not line.startswith("#")))
    Check(own == expected["p0001-s2.csv.gz"], "a kept series is not the run's own")
    for how in ("SIGTERM", "SIGKILL"):
        d = os.path.join(tmp, f"series_{how}")
        tool = subprocess.Popen([TOOL] + common + [d], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=env)
        end = time.monotonic() + 120
        while time.monotonic() < end and not (
                os.path.isdir(os.path.join(d, "work")) and
                any(n.endswith(".ckpt") for n in os.listdir(os.path.join(d, "work")))):
            time.sleep(0.02)
        time.sleep(0.3)
        if how == "SIGTERM":
            tool.send_signal(signal.SIGTERM)
            tool.communicate()
        else:
            FrozenKill(tool)
        said = Sweep(common + [d], env)
        got = {n: Series(os.path.join(d, "stats", n))
               for n in sorted(os.listdir(os.path.join(d, "stats")))}
        Check(said.returncode == 0 and got == expected,
              f"the series of a sweep stopped by {how} and run again: {said.stderr} "
              f"{sorted(got)}")
        Check(not [n for n in os.listdir(os.path.join(d, "work")) if ".stats-" in n],
              f"{how}: parts of series left in work/")

    # Reductions: each cell of a grid of one run a point is that run's reduction.
    g = os.path.join(tmp, "series_grid")
    said = Sweep(["--set", "SlaveLitter=15,25", "--set", "HunterLifeSpan=400,900", "--ticks",
                  "500", "--keep-stats", "--program", colony, "--jobs", "4", g], env)
    Check(said.returncode == 0, f"the grid with series: {said.stderr}")
    reductions = {"max(bugs)": lambda r: max(float(x["bugs"]) for x in r),
                  "min(slaves)": lambda r: min(float(x["slaves"]) for x in r),
                  "mean(slaves)": lambda r: sum(float(x["slaves"]) for x in r) / len(r),
                  "last(hunters)": lambda r: float(r[-1]["hunters"]),
                  "bugs@250": lambda r: float(r[249]["bugs"]),
                  "ticks_above(bugs,20)": lambda r: sum(float(x["bugs"]) > 20 for x in r)}
    points = {(r["SlaveLitter"], r["HunterLifeSpan"]): r["point"]
              for r in Rows(os.path.join(g, "sweep.csv"))}
    for text, reduce in reductions.items():
        heat = Sweep(["heatmap", g, "--output", text])
        cells = list(csv.DictReader(l for l in heat.stdout.splitlines() if not l.startswith("#")))
        ok = heat.returncode == 0 and len(cells) == 4
        for c in cells:
            point = int(points[(c["SlaveLitter"], c["HunterLifeSpan"])])
            rows = Series(os.path.join(g, "stats", f"p{point:04d}-s1.csv.gz"))
            ok = ok and abs(float(c["median"]) - reduce(rows)) <= 1e-6 * max(1, abs(reduce(rows)))
        Check(ok, f"heatmap --output {text}: {heat.stderr} {cells}")
    for args, code, says in (
            (["heatmap", g, "--output", "max(nope)"], 65, "no column 'nope'"),
            (["heatmap", g, "--output", "median(bugs)"], 64, "a summary column or one of"),
            (["heatmap", g, "--output", "bugs@9999"], 65, "no tick 9999"),
            (["analyze", g, "--output", "bugs", "--over-time"], 65, "a grid design")):
        OneLine(Sweep(args), code, says, " ".join(args[2:]))
    plain = os.path.join(tmp, "plain")  # a sweep run without --keep-stats
    Check(Sweep(["--set", "SlaveLitter=15,25", "--set", "HunterLifeSpan=400,900", "--ticks",
                 "50", "--program", colony, plain], env).returncode == 0,
          "the sweep without series")
    OneLine(Sweep(["heatmap", plain, "--output", "max(bugs)"]), 65, "has no kept statistics",
            "a reduction of a sweep without series")

    # Over time: at the last tick the indices are those of the column's value there.
    s = os.path.join(tmp, "series_sobol")
    said = Sweep(["--design", "sobol", "--samples", "8", "--design-seed", "4", "--range",
                  "HunterLifeSpan=300:1200", "--range", "SlaveLitter=10:40", "--ticks", "300",
                  "--keep-stats", "--program", colony, "--jobs", "4", s], env)
    Check(said.returncode == 0, f"the Sobol sweep with series: {said.stderr}")
    picture = os.path.join(tmp, "over_time.png")
    timed = Sweep(["analyze", s, "--output", "slaves", "--over-time", "--every", "100",
                   "--plot", picture])
    table = list(csv.DictReader(l for l in timed.stdout.splitlines() if not l.startswith("#")))
    Check(timed.returncode == 0 and [r["tick"] for r in table] ==
          [t for t in ("100", "200", "300") for _ in range(2)] and
          list(table[0]) == ["tick", "parameter", "S1", "S1_low", "S1_high", "ST", "ST_low",
                             "ST_high"] and PngText(picture) is not None,
          f"--over-time: {timed.stderr} {table[:2]}")
    last = Sweep(["analyze", s, "--output", "slaves@300"])
    at_end = {r["parameter"]: r for r in csv.DictReader(
        l for l in last.stdout.splitlines() if not l.startswith("#"))}
    Check(all({k: v for k, v in r.items() if k not in ("tick", "parameter")} ==
              {k: v for k, v in at_end[r["parameter"]].items() if k != "parameter"}
              for r in table if r["tick"] == "300"), f"the last tick's indices: {at_end}")
    print("ok: kept series whole after SIGTERM and SIGKILL, reductions, indices over time")


def Main():
    colony = os.path.realpath(sys.argv[1])
    part = sys.argv[2] if len(sys.argv) > 2 else "files"
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, PARALLEL_HOME=os.path.join(tmp, ".parallel"))
        if part == "files":
            Provenance(tmp, colony, env)
            Damaged(tmp, colony, env)
            LostCheckpoint(tmp, env)
            FullDisk(tmp, colony, env)
            NoFinalCheckpoint(tmp, colony, env)
            Interrupted(tmp, colony, env)
        else:
            KeptSeries(tmp, colony, env)
    return Verdict()


if __name__ == "__main__":
    sys.exit(Main())
