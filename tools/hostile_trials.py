#!/usr/bin/python3
"""Tries the built programs as an attacker and a careless user would, and tells what came of it.

    tools/hostile_trials.py [--seed N] [--signals N] [--sweeps N] [--only checkpoints|sweeps]
                            [BUILD_DIR]   (default build/release)

Randomised signals (one or two of SIGINT, SIGTERM, SIGHUP, SIGQUIT at random moments, single
runs and ensembles, every kind of output), bad command lines, parameter-file boundaries,
hostile file kinds and names, a standard output that fails, ffmpegs that misbehave, memory
limits, forage's hostile inputs, and crafted checkpoints (huge and sparse files, claims and
inflations beyond any run, ticks no run can step, another program's parameters, names that
would write to the terminal), full disks, open-file limits, loads that are interrupted and the
Python module's loads beside another thread; and sweeps (tools/sweep) whose run files and
sweep.json are damaged, whose disk fills, or that are killed at random moments, each run again
to the table of the sweep never touched. Each trial is held to what the programs promise: one
defined exit code, nothing left half-made (no temporary file, every file under its own name
whole), no hang. Prints one table row per kind of trial and every trial that broke a promise;
exits 1 when any did.
"""

import argparse
import json
import os
import random
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHIPPED = "500 500 1200 600 75 150 200 100 20 3 40"


class Trials:
    def __init__(self, bin_dir, work):
        self.bin = bin_dir
        self.work = work
        self.rows = []      # (kind, trials, outcomes, broken)
        self.broken = []    # (kind, trial, why)
        self.count = 0

    def fresh(self, name):
        self.count += 1
        d = os.path.join(self.work, "%04d_%s" % (self.count, name))
        os.makedirs(d)
        return d

    def program(self, name):
        return os.path.join(self.bin, name)

    def tally(self, kind, title, results):
        """A row for `results`, (trial, exit code, what broke or None) each, named one by one."""
        for name, _, why in results:
            if why:
                self.broken.append((kind, name, why))
        self.rows.append(("%s (%d)" % (title, len(results)), len(results),
                          "; ".join("%s: exit %s" % (n, c) for n, c, _ in results),
                          sum(1 for r in results if r[2])))


def temporaries(d):
    return [os.path.join(r, f) for r, _, fs in os.walk(d) for f in fs if ".tmp-" in f]


def whole_outputs(d):
    """What is wrong with the files under their own names in `d`, or None."""
    for r, _, files in os.walk(d):
        for f in files:
            p = os.path.join(r, f)
            if f.startswith(".") or not os.path.isfile(p) or os.path.islink(p):
                continue
            data = open(p, "rb").read()
            if f.endswith(".csv"):
                # A statistics file: its rows are ticks 1, 2, ..., each whole.
                rows = [l for l in data.decode("latin-1").splitlines() if l[:1].isdigit()]
                for i, row in enumerate(rows):
                    if row.split(",")[0] != str(i + 1) or row.count(",") != 12:
                        return "%s: row %d broken" % (f, i + 1)
                if not data.endswith(b"\n"):
                    return "%s: cut short" % f
            if f.endswith(".png") and (not data.startswith(b"\x89PNG") or b"IEND" not in data[-12:]):
                return "%s: not a whole PNG" % f
            if f.endswith(".ck") and not data.startswith(b"COLONYCK"):
                return "%s: not a checkpoint" % f
            if f.endswith((".gif", ".mp4", ".webm")):
                probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                        "format=duration", p], capture_output=True)
                if probe.returncode != 0 or len(data) == 0:
                    return "%s: not a whole video" % f
    return None


def wait_gone(pids, seconds=30):
    end = time.time() + seconds
    for pid in pids:
        while time.time() < end:
            try:
                with open("/proc/%d/status" % pid) as s:
                    if "\nState:\tZ" in s.read():
                        break
            except OSError:
                break
            time.sleep(0.02)


def ffmpeg_wrapper(t, body=None):
    """A directory with an ffmpeg that notes its pid, then runs `body` or the real ffmpeg."""
    tools = t.fresh("tools")
    with open(os.path.join(tools, "ffmpeg"), "w") as f:
        f.write("#!/bin/sh\necho $$ >> %s/pids\n%s\n" %
                (tools, body or 'exec /usr/bin/ffmpeg "$@"'))
    os.chmod(os.path.join(tools, "ffmpeg"), 0o755)
    return tools


def default_signals():
    """In a child before it starts the program: the signals as a terminal leaves them."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE):
        signal.signal(sig, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(argv, cwd, env=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120,
        limit=None, input_bytes=None):
    def limits():
        default_signals()
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    try:
        p = subprocess.run(argv, cwd=cwd, env=env, stdin=stdin if input_bytes is None else None,
                           input=input_bytes, stdout=stdout, stderr=subprocess.PIPE,
                           timeout=timeout, preexec_fn=limits)
        return p.returncode, p.stdout or b"", p.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        return "hang", b"", ""


# Randomised signals ----------------------------------------------------------------------------

def signal_trials(t, rng, count):
    sigs = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]
    outcomes = {}
    broken = 0
    tools = ffmpeg_wrapper(t)
    env = dict(os.environ, PATH=tools + ":" + os.environ.get("PATH", ""))
    for n in range(count):
        d = t.fresh("signal")
        prog = rng.choice(["colony", "colonyfix", "forage"])
        args = [t.program(prog), "--headless", "--seed", str(rng.randrange(1, 1000)),
                "--ticks", "100000000"]
        ensemble = prog != "forage" and rng.random() < 0.4
        if ensemble:
            jobs = rng.choice([2, 8, 64, 300])
            args += ["--runs", str(jobs * 2), "--jobs", str(jobs)]
        if prog != "forage" and rng.random() < 0.8:
            args += ["--stats", "s.csv"]
        if rng.random() < 0.6:
            args += ["--snapshot", "end.png"]
        if rng.random() < 0.4:
            # Stopped by a signal, a run writes it either way.
            args += [rng.choice(["--checkpoint", "--checkpoint-if-stopped"]), "run.ck"]
            if rng.random() < 0.5:
                args += ["--checkpoint-every", str(rng.choice([1, 5, 50]))]
        if rng.random() < 0.4 and not (ensemble and jobs > 8):
            args += ["--record", rng.choice(["film.gif", "film.mp4", "film.webm"]),
                     "--record-every", str(rng.choice([1, 5, 20]))]
        two = rng.random() < 0.5
        first = rng.choice(sigs)
        second = rng.choice(sigs)
        # At once in one trial of ten, else from 1 ms to 1.5 s, evenly on a log scale: the
        # start, the outputs being made, the run under way.
        delay = 0.0 if rng.random() < 0.1 else 10 ** rng.uniform(-3, 0.18)
        gap = rng.choice([0.0, 0.001, 0.005, 0.02, 0.1])
        # forage's population; the colony programs take a waiting byte for a key.
        with open(os.path.join(d, ".in"), "wb") as f:
            f.write(b"300\n" if prog == "forage" else b"")
        stdin = open(os.path.join(d, ".in"), "rb")
        p = subprocess.Popen(args, cwd=d, env=env, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, preexec_fn=default_signals)
        time.sleep(delay)
        p.send_signal(first)
        if two:
            time.sleep(gap)
            if p.poll() is None:
                p.send_signal(second)
        try:
            code = p.wait(timeout=120)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            code = "hang"
        stdin.close()
        err = p.stderr.read().decode("latin-1")
        pids = []
        if os.path.exists(os.path.join(tools, "pids")):
            pids = [int(x) for x in open(os.path.join(tools, "pids")).read().split()]
            os.remove(os.path.join(tools, "pids"))
        wait_gone(pids)
        left = temporaries(d)
        wrong = whole_outputs(d)
        made = [f for f in os.listdir(d) if f != ".in"]
        # The first signal taken ends the run at its step (two pending at once are taken lowest
        # number first, and two of a kind are one); a second one ends the process at once; a
        # signal's default action is only for the moments before the program's own code runs,
        # when nothing is made.
        defined = {128 + first}
        if two:
            defined |= {128 + second, -second, -first}
        if not made:
            defined |= {-first}
        if code == "hang":
            kind = "hang"
        elif code < 0 and not made:
            kind = "ended by the default action before the program ran, nothing made"
        elif code < 0:
            kind = "ended at once by the second signal, no temporary file"
        else:
            kind = "exit %d (128 + the signal), outputs whole" % code
        defined = code in defined
        if left or wrong or not defined:
            broken += 1
            t.broken.append(("signals", " ".join(os.path.basename(a) for a in args) +
                             " / %s%s after %.0f ms" % (signal.Signals(first).name,
                                                       ("+" + signal.Signals(second).name +
                                                        " %.0f ms later" % (gap * 1000))
                                                       if two else "", delay * 1000),
                             "exit %s, %d temporary files, %s, %s" %
                             (code, len(left), wrong or "outputs whole", err.strip()[:200])))
        outcomes[kind] = outcomes.get(kind, 0) + 1
    t.rows.append(("randomised signals (one or two of INT, TERM, HUP, QUIT; single runs and "
                   "ensembles of up to 300 jobs; every output kind)", count,
                   "; ".join("%s: %d" % kv for kv in sorted(outcomes.items())), broken))


# Command lines ---------------------------------------------------------------------------------

def flag_trials(t):
    h = ["--headless", "--ticks", "20"]
    lines = [
        ["--bogus"], ["--seed"], ["--seed", "-1"], ["--seed", "18446744073709551616"],
        ["--ticks", "0"], ["--ticks", "9223372036854775808"], ["--ticks", "1e3"],
        ["--ticks="], ["--headless=yes"], ["--heap-kib", "0"], ["--heap-kib", "65537"],
        ["--record", "x.avi"], ["--record", ".gif"], ["--record-every", "5"],
        ["--record", "a.gif", "--record-every", "0"], ["--runs", "2"], ["--headless", "--runs", "2"],
        ["--jobs", "2"], ["--headless", "--ticks", "5", "--runs", "2", "--jobs", "1025"],
        ["--summary"], ["--seed", "1", "--seed", "1"], ["--help", "-h"],
        ["--headless", "--ticks", "5", "--runs", "3", "--seed", "18446744073709551614"],
        ["--checkpoint="], ["--checkpoint-every", "3"], ["--resume", "c", "--seed", "2"],
        ["--checkpoint-if-stopped="], ["--checkpoint", "a", "--checkpoint-if-stopped", "b"],
        ["--resume", "c", "--params", "p.dat"], ["--resume", "c", "--heap-kib", "9"],
        ["--headless", "--ticks", "5", "--runs", "2", "--resume", "c"],
        h + ["--stats", "x.csv", "--snapshot", "x.csv"],
        h + ["--stats", "./x.csv", "--snapshot", "x.csv"],
        h + ["--stats", "x.csv", "--checkpoint", "sub/../x.csv"],
        h + ["--params", "p.dat", "--stats", "p.dat"],
        h + ["--params", "p.dat", "--snapshot", "link.dat"], h + ["--stats", "nodir/s.csv"],
        h + ["--snapshot", "nodir/s.png"], h + ["--checkpoint", "nodir/c.ck"],
        h + ["--record", "nodir/f.gif"], h + ["--stats", "sub"], h + ["--snapshot", "sub"],
        h + ["--stats", "x" * 256 + ".csv"], ["--seed", "1\n2"], ["\x01"],
    ]
    outcomes = {}
    broken = 0
    for line in lines:
        d = t.fresh("flags")
        os.makedirs(os.path.join(d, "sub"))
        with open(os.path.join(d, "p.dat"), "w") as f:
            f.write(SHIPPED)
        os.symlink("p.dat", os.path.join(d, "link.dat"))
        before = sorted(os.listdir(d))
        code, _, err = run([t.program("colony")] + line, d)
        after = sorted(os.listdir(d))
        one_line = err.count("\n") == 1 or ("usage:" in err and err.split("\n")[0])
        outcomes["exit %s" % code] = outcomes.get("exit %s" % code, 0) + 1
        if code != 64 or after != before or not one_line or os.listdir(os.path.join(d, "sub")):
            broken += 1
            t.broken.append(("flags", " ".join(line), "exit %s, %s made, %r" %
                             (code, sorted(set(after) - set(before)), err[:120])))
    t.rows.append(("bad command lines (%d flag sets)" % len(lines), len(lines),
                   ", ".join("%s: %d" % kv for kv in sorted(outcomes.items())) +
                   "; one line, nothing made", broken))


# Parameter files -------------------------------------------------------------------------------

def parameter_trials(t):
    cases = [  # text, exit code
        (SHIPPED, 0), ("", 0), ("500", 0), (SHIPPED + " 99", 0), ("32767 " * 11, 0),
        ("-32768 " * 11, 0), ("32768 " * 11, 0), ("65536 " * 11, 0), ("2147483647 " * 11, 0),
        ("-2147483648 " * 11, 0), ("2147483648", 106), ("-2147483649", 106), ("$ffffffff " * 11, 0),
        ("$100000000", 106), ("$" + "0" * 30 + "64 " * 11, 0), ("+5 " * 11, 0), ("+", 106),
        ("-", 106), ("$", 106), ("$g", 106), ("1.5", 106), ("0x10", 106), ("1,2", 106),
        ("500\x1a junk", 0), ("\x1a", 0), ("500\x00500", 0), ("\xff", 106),
        ("0" * 100000 + "7 " + SHIPPED, 0), ("7" * 100000, 106), (SHIPPED + " " * 1000000, 0),
        (SHIPPED + " word", 0), ("word " + SHIPPED, 106), ("500 500 1200 600 x", 106),
        ("\r\n".join(SHIPPED.split()), 0), ("\t\v\f".join(SHIPPED.split()), 0),
        ("0 " * 11, 0), ("-1 " * 11, 0),
    ]
    outcomes = {}
    broken = 0
    for text, expected in cases:
        d = t.fresh("params")
        with open(os.path.join(d, "p.dat"), "wb") as f:
            f.write(text.encode("latin-1"))
        code, _, err = run([t.program("colony"), "--headless", "--ticks", "30", "--params",
                            "p.dat", "--stats", "s.csv"], d, timeout=60)
        outcomes["exit %s" % code] = outcomes.get("exit %s" % code, 0) + 1
        if code != expected or temporaries(d) or whole_outputs(d):
            broken += 1
            t.broken.append(("parameters", repr(text[:40]), "exit %s (expected %d) %s" %
                             (code, expected, err.strip()[:120])))
    # Eleven values and 4 GiB of NULs, under a 512 MiB limit.
    d = t.fresh("params_sparse")
    with open(os.path.join(d, "p.dat"), "wb") as f:
        f.write((SHIPPED + " ").encode())
        f.truncate(4 << 30)
    start = time.time()
    code, _, err = run([t.program("colony"), "--headless", "--ticks", "30", "--params", "p.dat"],
                       d, limit=512 << 20, timeout=60)
    took = time.time() - start
    outcomes["4 GiB tail: exit %s in %.2f s" % (code, took)] = 1
    if code != 0:
        broken += 1
        t.broken.append(("parameters", "11 tokens + 4 GiB of NULs", "exit %s %s" % (code, err)))
    t.rows.append(("parameter-file boundaries (%d texts, and 11 values + 4 GiB of NULs under a "
                   "512 MiB limit)" % len(cases), len(cases) + 1,
                   ", ".join("%s: %d" % kv for kv in sorted(outcomes.items())), broken))


# File kinds and names --------------------------------------------------------------------------

def file_trials(t):
    results = []

    def trial(name, make, args, check, program="colonyfix", timeout=60, stdout=subprocess.PIPE):
        d = t.fresh("files")
        make(d)
        code, out, err = run([t.program(program)] + args, d, timeout=timeout, stdout=stdout)
        why = check(d, code, out, err)
        if why is None and temporaries(d):
            why = "temporary files left: %s" % temporaries(d)
        results.append((name, code, why))

    base = ["--headless", "--seed", "1", "--ticks", "30"]

    def is_(kind):
        return lambda p: stat.S_IFMT(os.lstat(p).st_mode) == kind

    def expect(code, *paths_kinds):
        def check(d, c, out, err):
            if c != code:
                return "exit %s: %s" % (c, err.strip()[:150])
            for rel, kind in paths_kinds:
                p = os.path.join(d, rel)
                if not os.path.lexists(p) or not kind(p):
                    return "%s is not what it should be" % rel
            return None
        return check

    link = is_(stat.S_IFLNK)
    reg = is_(stat.S_IFREG)
    trial("--stats through a symlink", lambda d: (os.makedirs(d + "/sub"),
          os.symlink("sub/real.csv", d + "/l.csv")), base + ["--stats", "l.csv"],
          expect(0, ("l.csv", link), ("sub/real.csv", reg)))
    trial("--snapshot, --checkpoint, --record through dangling links",
          lambda d: [os.symlink(x, d + "/l." + x.split(".")[1]) for x in ("a.png", "b.ck", "c.gif")],
          base + ["--snapshot", "l.png", "--checkpoint", "l.ck", "--record", "l.gif"],
          expect(0, ("l.png", link), ("a.png", reg), ("l.ck", link), ("b.ck", reg),
                 ("l.gif", link), ("c.gif", reg)))
    trial("--stats a symlink loop", lambda d: (os.symlink("b", d + "/a"), os.symlink("a", d + "/b")),
          base + ["--stats", "a"], expect(64, ("a", link), ("b", link)))
    if os.geteuid() == 0:
        trial("--stats and --snapshot a character device of its own",
              lambda d: os.mknod(d + "/null", 0o666 | stat.S_IFCHR, os.makedev(1, 3)),
              base + ["--stats", "null", "--snapshot", "null"],
              expect(0, ("null", is_(stat.S_IFCHR))))
    # The system's own names only through links of the trial's: a program that went wrong here
    # would replace the link, never /dev/stdout.
    trial("--stats a link to /dev/stdout", lambda d: os.symlink("/dev/stdout", d + "/out"),
          base + ["--stats", "out"],
          lambda d, c, out, err: None if c == 0 and sum(
              1 for line in out.splitlines() if line[:1].isdigit()) == 30 and
          os.path.islink(d + "/out") else "exit %s, %d lines" % (c, out.count(b"\n")))
    trial("--snapshot /dev/fd/1", lambda d: None, base + ["--snapshot", "/dev/fd/1"],
          lambda d, c, out, err: None if c == 0 and out.startswith(b"\x89PNG") else "exit %s" % c)
    trial("--stats /dev/full", lambda d: None, base + ["--stats", "/dev/full"],
          lambda d, c, out, err: None if c == 74 and "No space left" in err else "exit %s" % c)
    d = t.fresh("files")
    os.mkfifo(d + "/f")
    p = subprocess.Popen([t.program("colonyfix")] + base + ["--stats", "f"], cwd=d,
                         stderr=subprocess.PIPE, preexec_fn=default_signals)
    time.sleep(1)
    alive = p.poll() is None
    p.terminate()
    code = p.wait(timeout=10)
    results.append(("--stats a FIFO nobody reads: waits, SIGTERM after 1 s", code,
                    None if alive and code == 143 else "exit %s" % code))
    trial("--stats a 255-byte name, --record a 250-byte one", lambda d: None,
          base + ["--stats", "s" * 251 + ".csv", "--record", "r" * 246 + ".gif"],
          expect(0, ("s" * 251 + ".csv", reg), ("r" * 246 + ".gif", reg)))
    trial("--stats a 256-byte name", lambda d: None, base + ["--stats", "s" * 252 + ".csv"],
          lambda d, c, out, err: None if c == 64 and "File name too long" in err else "exit %s" % c)
    deep = "/".join(["d" * 250] * 15)
    trial("--stats at a 3,800-byte path", lambda d: os.makedirs(os.path.join(d, deep)),
          base + ["--stats", deep + "/s.csv"], expect(0, (deep + "/s.csv", reg)))
    trial("--stats names with a newline, a colon and a leading dash", lambda d: None,
          base + ["--stats", "a\nb.csv", "--snapshot", "-x:y.png", "--record", "file:z.gif"],
          expect(0, ("a\nb.csv", reg), ("-x:y.png", reg), ("file:z.gif", reg)))
    trial("trace.dat a FIFO", lambda d: os.mkfifo(d + "/trace.dat"), base,
          lambda d, c, out, err: None if c == 5 else "exit %s" % c, timeout=10)
    trial("trace.dat a symlink to a file", lambda d: (open(d + "/keep", "w").write("keep"),
          os.symlink("keep", d + "/trace.dat")), base,
          lambda d, c, out, err: None if c == 5 and open(d + "/keep").read() == "keep"
          else "exit %s" % c)
    trial("trace.dat a directory", lambda d: os.makedirs(d + "/trace.dat"), base,
          lambda d, c, out, err: None if c == 5 else "exit %s" % c)
    trial("--params a FIFO", lambda d: os.mkfifo(d + "/p"), base + ["--params", "p"],
          lambda d, c, out, err: None if c == 5 else "exit %s" % c, program="colony", timeout=10)
    trial("--params /dev/zero", lambda d: None, base + ["--params", "/dev/zero"],
          lambda d, c, out, err: None if c == 5 else "exit %s" % c, program="colony")
    trial("--resume a FIFO", lambda d: os.mkfifo(d + "/c"), ["--headless", "--resume", "c"],
          lambda d, c, out, err: None if c == 66 else "exit %s" % c, timeout=10)
    trial("--resume c --checkpoint c (a requeued job)", lambda d: run(
          [t.program("colonyfix")] + base + ["--checkpoint", "c"], d),
          ["--headless", "--ticks", "60", "--resume", "c", "--checkpoint", "c"], expect(0, ("c", reg)))
    t.tally("files", "hostile file kinds and names", results)


# Standard output and ffmpeg --------------------------------------------------------------------

def output_trials(t):
    results = []
    fix = t.program("colonyfix")
    # A reader that goes away after the header.
    d = t.fresh("head")
    p = subprocess.Popen([fix, "--headless", "--runs", "40", "--jobs", "4", "--ticks", "3000",
                          "--stats", "e.csv", "--summary"], cwd=d, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                         preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))
    p.stdout.readline()
    p.stdout.close()
    p.wait(timeout=120)
    err = p.stderr.read().decode()
    results.append(("ensemble --summary | head -1", p.returncode,
                    None if p.returncode == 141 and not temporaries(d) and "Broken pipe" in err
                    else err.strip()[:150]))
    for name, args in (("single run --summary > /dev/full", ["--headless", "--ticks", "20",
                                                               "--summary"]),
                       ("ensemble > /dev/full", ["--headless", "--runs", "4", "--ticks", "20"]),
                       ("--version > /dev/full", ["--version"])):
        d = t.fresh("full")
        with open("/dev/full", "wb") as full:
            code, _, err = run([fix] + args, d, stdout=full)
        results.append((name, code, None if code == 74 and "No space left" in err
                        else err.strip()[:150]))
    for name, body, says in (
            ("an ffmpeg that never reads", "exec sleep 600", "took no frame data"),
            ("an ffmpeg that never ends", "cat >/dev/null; exec sleep 600", "did not end"),
            ("an ffmpeg that writes nothing and exits 0", "cat >/dev/null; exit 0",
             "wrote nothing"),
            ("an ffmpeg that dies at once", "exit 1", "status 1")):
        tools = ffmpeg_wrapper(t, body)
        d = t.fresh("ffmpeg")
        code, _, err = run([fix, "--headless", "--ticks", "200", "--record", "f.mp4",
                            "--record-every", "1", "--stats", "s.csv"], d,
                           env=dict(os.environ, PATH=tools + ":" + os.environ["PATH"]), timeout=60)
        pids = [int(x) for x in open(tools + "/pids").read().split()] \
            if os.path.exists(tools + "/pids") else []
        alive = [pid for pid in pids if os.path.exists("/proc/%d" % pid)]
        ok = code == 0 and says in err and not os.path.exists(d + "/f.mp4") and not alive
        results.append((name, code, None if ok else "%s; alive %s" % (err.strip()[:150], alive)))
        for pid in alive:
            os.kill(pid, signal.SIGKILL)
    t.tally("outputs", "standard output and ffmpeg", results)


# Memory ----------------------------------------------------------------------------------------

def memory_trials(t):
    results = []
    fix = t.program("colonyfix")
    for heap in (768, 4096, 16384, 65536):
        for limit_mib in (64, 128, 256, 1024):
            for runs in (1, 8):
                d = t.fresh("memory")
                args = [fix, "--headless", "--ticks", "5", "--heap-kib", str(heap), "--stats",
                        "e.csv", "--snapshot", "e.png"]
                if runs > 1:
                    args += ["--runs", str(runs), "--jobs", str(runs)]
                code, out, err = run(args, d, limit=limit_mib << 20, timeout=120)
                rows = out.count(b"\n") - 1 if runs > 1 else None
                ok = code in (0, 71) and not temporaries(d) and not whole_outputs(d)
                if code == 71 and "not enough memory for the run" not in err:
                    ok = False
                if runs > 1 and code == 0 and rows != runs:
                    ok = False
                results.append(("heap %d KiB, %d run%s, ulimit -v %d MiB" %
                                (heap, runs, "s" if runs > 1 else "", limit_mib), code,
                                None if ok else "exit %s: %s" % (code, err.strip()[:150]),
                                "fewer at once" if "at once" in err else ""))
    d = t.fresh("forage_memory")
    code, _, err = run([t.program("forage"), "--headless", "--ticks", "5", "--heap-kib", "65536"],
                       d, limit=96 << 20, input_bytes=b"300\n")
    results.append(("forage, heap 64 MiB, ulimit -v 96 MiB", code,
                    None if code == 71 else err.strip()[:150], ""))
    broken = sum(1 for r in results if r[2])
    for name, code, why, _ in results:
        if why:
            t.broken.append(("memory", name, why))
    codes = {}
    for _, code, _, note in results:
        key = "exit %s%s" % (code, " (%s)" % note if note else "")
        codes[key] = codes.get(key, 0) + 1
    t.rows.append(("memory limits (heaps of 768 KiB to 64 MiB, single and 8-run ensembles, "
                   "ulimit -v 64 MiB to 1 GiB; forage)", len(results),
                   ", ".join("%s: %d" % kv for kv in sorted(codes.items())), broken))


# forage's keyboard -----------------------------------------------------------------------------

def forage_trials(t):
    results = []
    forage = t.program("forage")
    for name, stdin, data, expected in (
            ("/dev/zero", "/dev/zero", None, 106),
            ("a 50 MB line of digits", None, b"7" * (50 << 20) + b"\n", 106),
            ("4,096 blanks then 7", None, b" " * 4096 + b"7\n", 106),
            ("4,095 zeros then 7", None, b"0" * 4095 + b"7\n", 0),
            ("a million empty lines then 300", None, b"\n" * 1000000 + b"300\n", 0),
            ("nothing", None, b"", 0)):
        d = t.fresh("forage")
        start = time.time()
        if stdin:
            with open(stdin, "rb") as f:
                code, _, err = run([forage, "--headless", "--ticks", "5"], d, stdin=f, timeout=30)
        else:
            code, _, err = run([forage, "--headless", "--ticks", "5"], d, input_bytes=data,
                               timeout=30)
        took = time.time() - start
        results.append(("%s (%.1f s)" % (name, took), code,
                        None if code == expected else "exit %s" % code))
    t.tally("forage", "forage's population line", results)


# Checkpoints, disks and limits -----------------------------------------------------------------

def encode_checkpoint(program, state, claim=None, stream=None):
    """A checkpoint file of `state` as the programs write it; `claim` and `stream` forge the
    state's length and its zlib stream, with the CRC made right again."""
    head = b"COLONYCK" + struct.pack("<I", 1)
    for text in (program, b"1.0.0"):
        head += struct.pack("<I", len(text)) + text
    stream = zlib.compress(state, 1) if stream is None else stream
    body = head + struct.pack("<QQ", len(state) if claim is None else claim, len(stream)) + stream
    return body + struct.pack("<I", zlib.crc32(body))


def decode_checkpoint(data):
    """(program, state) of a checkpoint file."""
    at = 12
    fields = []
    for _ in range(2):
        (n,) = struct.unpack_from("<I", data, at)
        fields.append(data[at + 4:at + 4 + n])
        at += 4 + n
    _, length = struct.unpack_from("<QQ", data, at)
    return fields[0], zlib.decompress(data[at + 16:at + 16 + length])


def measured(argv, cwd, limit=None, stdin=subprocess.DEVNULL, timeout=120):
    """(exit code, stderr, seconds, peak resident MiB) of one run."""
    def limits():
        default_signals()
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    start = time.time()
    p = subprocess.Popen(argv, cwd=cwd, stdin=stdin, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, preexec_fn=limits)
    timer = threading.Timer(timeout, p.kill)
    timer.start()
    err = p.stderr.read()
    # Reaped here, for its own peak (the children's usage is the largest of them all).
    _, status, usage = os.wait4(p.pid, 0)
    timer.cancel()
    took = time.time() - start
    p.returncode = 0  # reaped: keeps Popen from waiting for it again
    if os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL and took >= timeout:
        return "hang", "", took, 0
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
    return code, err.decode("latin-1"), took, usage.ru_maxrss / 1024


def bomb(size):
    """A zlib stream of `size` zero bytes, made in pieces."""
    z = zlib.compressobj(9)
    piece = bytes(1 << 20)
    out = [z.compress(piece) for _ in range(size >> 20)]
    return b"".join(out) + z.flush()


def checkpoint_trials(t):
    results = []
    fix, colony = t.program("colonyfix"), t.program("colony")
    d = t.fresh("checkpoints")
    run([fix, "--headless", "--seed", "3", "--ticks", "200", "--checkpoint", "good.ck"], d)
    good = open(os.path.join(d, "good.ck"), "rb").read()
    _, state = decode_checkpoint(good)
    crafted = {}

    def sparse(name, size):
        path = os.path.join(d, name)
        with open(path, "wb") as f:
            f.truncate(size)
        return name
    crafted["a 10 TB sparse file"] = sparse("10tb.ck", 10 << 40)
    crafted["a 20 GB sparse file"] = sparse("20gb.ck", 20 << 30)
    crafted["a 2 GB sparse file"] = sparse("2gb.ck", 2 << 30)
    for name, data in (
            ("5.8 KB claiming a 1 GiB state",
             encode_checkpoint(b"colonyfix", state[:5000], claim=1 << 30)),
            ("a 1 MB bomb of 1 GiB",
             encode_checkpoint(b"colonyfix", b"", claim=1 << 30, stream=bomb(1 << 30))),
            ("a bomb of 1 GiB claiming 100 MB", encode_checkpoint(b"colonyfix", b"",
                                                                  claim=100 << 20,
                                                                  stream=bomb(1 << 30))),
            ("tick 2^63-1", encode_checkpoint(
                b"colonyfix", state[:42] + struct.pack("<q", 2**63 - 1) + state[50:])),
            ("HunterLifeSpan 2000 as colonyfix's", encode_checkpoint(
                b"colonyfix", state[:18] + struct.pack("<h", 2000) + state[20:])),
            ("a name that sets the title", encode_checkpoint(b"\x1b]0;owned\x07\nforage",
                                                             state))):
        file = "c%d.ck" % len(crafted)
        with open(os.path.join(d, file), "wb") as f:
            f.write(data)
        crafted[name] = file
    # What a refusal takes of the machine anyway: the program, its libraries, its first pages.
    with open(os.path.join(d, "empty.ck"), "wb"):
        pass
    _, _, _, floor = measured([fix, "--headless", "--resume", "empty.ck"], d)
    for name, file in crafted.items():
        for limit in (None, 600000 << 10):
            code, err, took, peak = measured([fix, "--headless", "--resume", file], d, limit=limit)
            one_line = err.count("\n") == 1 and "\x1b" not in err and file in err
            # A claim within what a run can hold is inflated as far as it goes.
            quick = took < 0.05 and peak < floor + 10 or "100 MB" in name
            results.append(("%s%s (%.0f ms, %.0f MiB over a refusal's)" % (
                name, ", ulimit -v 600000" if limit else "", took * 1000, peak - floor), code,
                None if code == 65 and one_line and quick else err.strip()[:160]))

    # A run one tick before the last the count holds takes that tick, and its checkpoint there
    # is refused, as no tick could follow; its statistics never reach a negative tick.
    with open(os.path.join(d, "late.ck"), "wb") as f:
        f.write(encode_checkpoint(b"colonyfix", state[:42] + struct.pack("<q", 2**63 - 2) +
                                  state[50:]))
    code, _, err = run([fix, "--headless", "--resume", "late.ck", "--checkpoint", "last.ck",
                        "--stats", "late.csv"], d)
    rows = open(os.path.join(d, "late.csv")).read().splitlines() if code == 0 else []
    again, _, err2 = run([fix, "--headless", "--resume", "last.ck"], d)
    results.append(("tick 2^63-2: one tick, then refused", "%s, %s" % (code, again),
                    None if code == 0 and again == 65 and not any(r.startswith("-") for r in rows)
                    else err.strip()[:160] + err2.strip()[:160]))

    # Names that lead to the trace file.
    for flags in (["--params", "trace.dat"], ["--params", "./trace.dat"],
                  ["--stats", "trace.dat"], ["--snapshot", "trace.dat"]):
        d2 = t.fresh("trace")
        with open(os.path.join(d2, "trace.dat"), "w") as f:
            f.write(SHIPPED + "\n")
        code, _, err = run([colony if flags[0] == "--params" else fix, "--headless", "--ticks",
                            "5"] + flags, d2)
        kept = open(os.path.join(d2, "trace.dat")).read() == SHIPPED + "\n"
        results.append((" ".join(flags), code, None if code == 64 and kept else err.strip()[:160]))

    # Checkpoints on a full device: the run that reached its end keeps its row and exit 0.
    d2 = t.fresh("full")
    p = subprocess.run([fix, "--headless", "--ticks", "50", "--summary", "--checkpoint",
                        "/dev/full"], cwd=d2, capture_output=True, preexec_fn=default_signals)
    err = p.stderr.decode("latin-1")
    results.append(("--checkpoint /dev/full", p.returncode,
                    None if p.returncode == 0 and p.stdout.count(b"\n") == 2 and
                    "No space left on device" in err else err.strip()[:160]))
    if os.geteuid() == 0:
        for every in (None, "1"):
            d2 = t.fresh("tmpfs")
            disk = os.path.join(d2, "disk")
            os.makedirs(disk)
            # Room for one checkpoint of the run but not, late in it, for the next beside it.
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=100k", "tmpfs", disk],
                              capture_output=True).returncode != 0:
                break
            try:
                args = [fix, "--headless", "--seed", "2", "--ticks", "2000", "--summary",
                        "--checkpoint",
                        "disk/run.ck"] + (["--checkpoint-every", every] if every else [])
                p = subprocess.run(args, cwd=d2, capture_output=True, preexec_fn=default_signals)
                err = p.stderr.decode("latin-1")
                if every:
                    # Said as it happens; 74 unless the last one fitted again.
                    ok = p.returncode in (0, 74) and "the run goes on" in err
                else:
                    ok = p.returncode == 0 and p.stdout.count(b"\n") == 2
                results.append(("100 KB tmpfs%s" % (", every tick" if every else ""),
                                p.returncode, None if ok else err.strip()[:160]))
            finally:
                subprocess.run(["umount", "-l", disk])

    # Ensembles under limits on open files.
    for limits, runs, jobs in (("ulimit -n 20", 100, 64),
                               ("ulimit -Sn 1024; ulimit -Hn 20000", 1100, 1024)):
        d2 = t.fresh("files")
        p = subprocess.run(["/bin/sh", "-c", "%s; exec %s --headless --runs %d --jobs %d "
                            "--ticks 3 --heap-kib 64 --stats s.csv --checkpoint c.ck "
                            "--snapshot p.png" % (limits, fix, runs, jobs)],
                           cwd=d2, capture_output=True, preexec_fn=default_signals, timeout=600)
        rows = p.stdout.count(b"\n") - 1
        results.append(("%s, %d runs on %d jobs" % (limits, runs, jobs), p.returncode,
                        None if p.returncode == 0 and rows == runs else
                        "%d rows: %s" % (rows, p.stderr.decode("latin-1").strip()[:160])))

    # A large checkpoint: its load takes a SIGTERM at once, and the Python module's leaves
    # another thread running.
    d2 = t.fresh("large")
    run([fix, "--headless", "--seed", "1", "--heap-kib", "16384", "--ticks", "2200",
         "--checkpoint", "big.ck"], d2, timeout=600)
    p = subprocess.Popen([fix, "--headless", "--resume", "big.ck", "--ticks", "3000"], cwd=d2,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         preexec_fn=default_signals)
    time.sleep(0.03)
    sent = time.time()
    p.send_signal(signal.SIGTERM)
    _, err = p.communicate(timeout=60)
    took = time.time() - sent
    results.append(("SIGTERM 30 ms into loading a 16 MiB heap's checkpoint (out %.0f ms later)" %
                    (took * 1000), p.returncode,
                    None if p.returncode == 143 and took < 0.1 else err.strip()[:160]))
    module = os.path.join(os.path.dirname(t.bin), "python")
    probe = ("import sys, threading, time; sys.path.insert(0, %r); import colonysim\n"
             "n = [0]; stop = []\n"
             "def count():\n"
             "    while not stop: n[0] += 1; time.sleep(0.001)\n"
             "th = threading.Thread(target=count); th.start(); time.sleep(0.05)\n"
             "s = time.monotonic(); before = n[0]; colonysim.Simulation.load('big.ck')\n"
             "took = time.monotonic() - s; stop.append(1); th.join()\n"
             "print(int(n[0] - before), int(took * 1000))\n"
             "try:\n"
             "    colonysim.Simulation().inspect(-1, 0); print('taken')\n"
             "except ValueError: print('refused')\n"
             "try:\n"
             "    colonysim.Simulation.load('huge.ck')\n"
             "except colonysim.CheckpointError: print('refused')\n" % module)
    sparse_path = os.path.join(d2, "huge.ck")
    with open(sparse_path, "wb") as f:
        f.truncate(10 << 40)
    p = subprocess.run(["/usr/bin/python3", "-c", probe], cwd=d2, capture_output=True)
    lines = p.stdout.decode().split()
    if p.returncode == 0 and len(lines) == 4:
        counted, ms = int(lines[0]), int(lines[1])
        results.append(("Python load of it beside a thread (%d ms, %d counts meanwhile); "
                        "inspect(-1, 0); a 10 TB file" % (ms, counted), 0,
                        None if counted > ms // 4 and lines[2:] == ["refused", "refused"]
                        else " ".join(lines)))
    else:
        results.append(("Python load", p.returncode, p.stderr.decode()[-160:]))

    # forage stopped at its prompt with --checkpoint writes none.
    d2 = t.fresh("forage_prompt")
    fifo = os.path.join(d2, "keys")
    os.mkfifo(fifo)
    keys = os.open(fifo, os.O_RDWR)
    with open(fifo, "rb") as stdin:
        p = subprocess.Popen([t.program("forage"), "--headless", "--ticks", "50", "--checkpoint",
                              "f.ck"], cwd=d2, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, preexec_fn=default_signals)
        for _ in range(500):
            try:
                if open("/proc/%d/syscall" % p.pid).read().startswith("7 "):
                    break
            except OSError:
                break
            time.sleep(0.01)
        p.send_signal(signal.SIGTERM)
        _, err = p.communicate(timeout=30)
    os.close(keys)
    results.append(("forage SIGTERM'd at its prompt", p.returncode,
                    None if p.returncode == 143 and not os.path.exists(os.path.join(d2, "f.ck"))
                    else err.strip()[:160]))
    t.tally("checkpoints", "checkpoints, disks and limits", results)


# Sweeps ----------------------------------------------------------------------------------------

SWEEP_TOOL = os.path.join(ROOT, "tools", "sweep")
# Four runs of a few tenths of a second each, checkpointed every 500 ticks: long enough to be cut
# off half-way, and with a grid of two axes for the heatmap.
SWEEP_GRID = ["--set", "SlaveLitter=15,25", "--set", "HunterLifeSpan=600,2000", "--runs", "1",
              "--seed", "1", "--ticks", "3000", "--checkpoint-every", "500", "--jobs", "2"]


def sweep(t, args, timeout=300):
    """(exit code, stderr) of the sweep tool, on GNU parallel with a home of the trials'."""
    env = dict(os.environ, PARALLEL_HOME=os.path.join(t.work, ".parallel"))
    code, _, err = run([SWEEP_TOOL] + args, t.work, env=env, timeout=timeout)
    return code, err


def sweep_table(d):
    """The rows of DIR/sweep.csv without what differs between two runs of a run (their wall
    time and where they ran); None when there is no whole table."""
    try:
        lines = [line for line in open(os.path.join(d, "sweep.csv"), encoding="utf-8")
                 if not line.startswith("#")]
    except (OSError, UnicodeDecodeError):
        return None
    rows = [line.rstrip("\n").split(",") for line in lines]
    if not rows:
        return None
    keep = [i for i, c in enumerate(rows[0]) if c not in ("wall_s", "host", "slurm_job",
                                                          "slurm_task")]
    return [[r[i] for i in keep] for r in rows]


def quiet(code, err, codes):
    """What is wrong with a refusal or an ending of the tool: an exit code not in `codes`, a
    traceback, or more than the one line of a refusal (a report of its runs aside)."""
    lines = [line for line in err.splitlines() if line.strip()]
    if code == "hang":
        return "hang"
    if "Traceback" in err or code not in codes:
        return "exit %s: %s" % (code, err.strip()[-200:])
    if code == 64 and len(lines) != 1:
        return "exit 64 in %d lines: %s" % (len(lines), err.strip()[-200:])
    return None


def sweep_processes(d):
    """The pids of the processes whose command line names the sweep's directory."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if d.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


def wait_sweep_gone(d, seconds=90):
    """Until no process of the sweep is left (the engine's runs end at their tick when told)."""
    end = time.time() + seconds
    while time.time() < end:
        if not sweep_processes(d):
            return True
        time.sleep(0.05)
    return False


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children.get(p, [])
    return found


def sweep_trials(t, rng, kills):
    """Sweeps whose files are damaged, whose disk fills, and that are killed at random moments,
    each run again: never a traceback nor a hang, a refusal in one line, and the table of the
    sweep run again is the table of the sweep that was never touched."""
    colony = t.program("colony")
    results = []
    ref = t.fresh("sweep_reference")
    common = SWEEP_GRID + ["--program", colony]
    code, err = sweep(t, common + [os.path.join(ref, "sw")])
    reference = sweep_table(os.path.join(ref, "sw"))
    if code != 0 or reference is None or len(reference) != 5:
        results.append(("the reference sweep", code, err.strip()[-200:] or "no table"))
        t.tally("sweeps", "sweeps", results)
        return
    runs_dir = os.path.join(ref, "sw", "runs")
    run_files = sorted(os.listdir(runs_dir))

    def copy(name):
        d = os.path.join(t.fresh(name), "sw")
        shutil.copytree(os.path.join(ref, "sw"), d, symlinks=True)
        return d

    def again(d, name, first):
        """The sweep run again after `first` (what broke, or None): its table the reference's."""
        if first:
            results.append((name, "-", first))
            return
        code, err = sweep(t, common + [d])
        why = quiet(code, err, (0,))
        if why is None and sweep_table(d) != reference:
            why = "the table is not the reference's"
        if why is None and temporaries(d):
            why = "temporary files left: %s" % temporaries(d)[:3]
        results.append((name, code, why))

    # A run's file damaged, or something else in its place: merge says it is not merged (exit
    # 1), a directory is refused in one line; the sweep runs it again.
    damages = [
        ("a bad byte appended", lambda p, data: open(p, "ab").write(b"\xff\xfe")),
        ("cut short at a random byte", lambda p, data: open(p, "r+b").truncate(
            rng.randrange(len(data)))),
        ("emptied", lambda p, data: open(p, "wb").close()),
        ("200 random bytes", lambda p, data: open(p, "wb").write(
            bytes(rng.randrange(256) for _ in range(200)))),
        ("another run's file", lambda p, data: open(p, "wb").write(open(os.path.join(
            os.path.dirname(p), [f for f in run_files if f != os.path.basename(p)][0]),
            "rb").read())),
        ("a link to /dev/zero", lambda p, data: (os.remove(p), os.symlink("/dev/zero", p))),
        ("a FIFO", lambda p, data: (os.remove(p), os.mkfifo(p))),
        ("a directory", lambda p, data: (os.remove(p), os.mkdir(p))),
    ]
    for what, damage in damages:
        d = copy("sweep_runfile")
        victim = os.path.join(d, "runs", rng.choice(run_files))
        damage(victim, open(victim, "rb").read())
        code, err = sweep(t, ["merge", d], timeout=60)
        first = quiet(code, err, (1,))
        if first is None and "not merged" not in err and not os.path.isdir(victim):
            first = "merge does not say which file is not merged: %s" % err.strip()[-200:]
        if first is None and os.path.isdir(victim):
            code, err = sweep(t, common + [d], timeout=60)
            first = quiet(code, err, (64,))
            os.rmdir(victim)
        again(d, "a run's file: %s" % what, first)

    # sweep.json damaged: every command refuses it in one line and touches nothing; --fresh
    # replaces one that bears the tool's signature, and the sweep is the reference again.
    good = open(os.path.join(ref, "sw", "sweep.json"), "rb").read()
    stored = json.loads(good)

    def dumped(**changes):
        data = dict(stored)
        definition = dict(stored["definition"])
        for key, value in changes.items():
            if key in definition:
                definition[key] = value
            else:
                data[key] = value
        data["definition"] = definition
        return json.dumps(data, indent=1).encode()
    flipped = bytearray(good)
    at = rng.randrange(len(good))
    flipped[at] = (flipped[at] + 1 + rng.randrange(254)) % 256
    files = [
        ("cut short at a random byte", good[:rng.randrange(len(good))]),
        ("one random byte changed (at %d)" % at, bytes(flipped)),
        ("empty", b""),
        ("not UTF-8", good.replace(b"colony", b"col\xffony", 1)),
        ("definition null", json.dumps(dict(stored, definition=None)).encode()),
        ("definition a list", json.dumps(dict(stored, definition=[])).encode()),
        ("definition nested 100,000 deep", good.replace(b'"definition": ',
                                                        b'"definition": ' + b"[" * 100000, 1)),
        ("points a word", dumped(points="many")),
        ("ticks -5", dumped(ticks=-5)),
        ("ticks 2^70", dumped(ticks=2 ** 70)),
        ("seeds a table", dumped(seeds={})),
        ("no kinds", json.dumps({k: v for k, v in stored.items() if k != "kinds"}).encode()),
        ("settings a list", json.dumps(dict(stored, settings=[])).encode()),
        ("format 3", json.dumps(dict(stored, format=3)).encode()),
    ]
    specials = [("a 300 MB sparse file", "sparse"), ("a FIFO", "fifo"),
                ("a directory", "dir"), ("a link to /dev/zero", "zero")]
    for what, data in files + specials:
        d = copy("sweep_json")
        path = os.path.join(d, "sweep.json")
        if data == "sparse":
            with open(path, "ab") as f:
                f.truncate(300 << 20)
        elif data == "fifo":
            os.remove(path)
            os.mkfifo(path)
        elif data == "dir":
            os.remove(path)
            os.mkdir(path)
        elif data == "zero":
            os.remove(path)
            os.symlink("/dev/zero", path)
        else:
            with open(path, "wb") as f:
                f.write(data)
        before = sorted(os.listdir(os.path.join(d, "runs")))
        first = None
        for args in (common + [d], ["merge", d], ["analyze", d, "--output", "peak_bugs"],
                     ["heatmap", d, "--output", "peak_bugs"], ["run", d, "0", "1"]):
            code, err = sweep(t, args, timeout=60)
            # A byte changed may leave a sweep.json that still reads.
            first = first or quiet(code, err, (0, 1, 64) if what.startswith("one") else (64,))
        if first is None and sorted(os.listdir(os.path.join(d, "runs"))) != before:
            first = "the runs' files were touched"
        if first is None:
            code, err = sweep(t, common + ["--fresh", d])
            if code == 64 and quiet(code, err, (64,)) is None and (
                    "not a sweep" in err or "touched" in err):
                # The signature itself damaged: the directory is never the tool's to replace.
                results.append(("sweep.json %s (--fresh: not the tool's)" % what, code, None))
                continue
            first = quiet(code, err, (0,))
            if first is None and sweep_table(d) != reference:
                first = "--fresh: the table is not the reference's"
        results.append(("sweep.json %s" % what, code, first))

    # A disk that fills during the sweep: exit 0, 1 (runs failed) or 74 (its own files), one
    # line of its own, nothing half-written; with room again the same command finishes it.
    if os.geteuid() == 0:
        # Two pages (room for the first of the tool's files at most), then at random.
        for size in [8] + sorted(rng.sample(range(12, 400), 5)):
            d = t.fresh("sweep_disk")
            disk = os.path.join(d, "disk")
            os.makedirs(disk)
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size, "tmpfs", disk],
                              capture_output=True).returncode != 0:
                break
            try:
                code, err = sweep(t, common + [os.path.join(disk, "sw")])
                first = quiet(code, err, (0, 1, 74))
                if first is None and temporaries(disk):
                    first = "temporary files left: %s" % temporaries(disk)[:3]
                subprocess.run(["mount", "-o", "remount,size=64m", disk], capture_output=True)
                again(os.path.join(disk, "sw"), "a %d KB disk: exit %s, then room" % (size, code),
                      first)
            finally:
                subprocess.run(["umount", "-l", disk])

    # SIGKILL at a random moment, to the tool alone (its engine is told by the kernel), to the
    # tool and every process under it at once, or to the programs' runs alone: run again, the
    # sweep is the reference.
    env = dict(os.environ, PARALLEL_HOME=os.path.join(t.work, ".parallel"))
    for n in range(kills):
        d = os.path.join(t.fresh("sweep_kill"), "sw")
        whom = rng.choice(["the tool", "the tool and all under it", "the runs"])
        delay = 10 ** rng.uniform(-2, 0.6)
        p = subprocess.Popen([SWEEP_TOOL] + common + [d], cwd=t.work, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             start_new_session=True, preexec_fn=default_signals)
        time.sleep(delay)
        if whom == "the tool":
            targets = [p.pid]
        elif whom == "the tool and all under it":
            targets = descendants(p.pid)
        else:
            targets = [q for q in descendants(p.pid) if q != p.pid and
                       os.path.basename(os.readlink("/proc/%d/exe" % q)
                                        if os.path.exists("/proc/%d/exe" % q) else "") == "colony"]
        for q in targets:
            try:
                os.kill(q, signal.SIGKILL)
            except OSError:
                pass
        try:
            _, err = p.communicate(timeout=300)
            code = p.returncode
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            code, err = "hang", b""
        err = err.decode("latin-1")
        first = None
        if whom == "the runs" and code != -signal.SIGKILL:
            first = quiet(code, err, (0, 1))
        if first is None and not wait_sweep_gone(d):
            first = "processes of the sweep left: %s" % sweep_processes(d)
        again(d, "SIGKILL to %s after %.0f ms" % (whom, delay * 1000), first)
    t.tally("sweeps", "sweeps: damaged run files and sweep.json, full disks, SIGKILL at random "
            "moments, each run again", results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--seed", type=int, default=21)
    parser.add_argument("--signals", type=int, default=111)
    parser.add_argument("--sweeps", type=int, default=12,
                        help="sweeps killed at random moments (default 12)")
    parser.add_argument("--only", choices=["checkpoints", "sweeps"], help="only these trials")
    a = parser.parse_args()
    bin_dir = os.path.join(a.build, "bin")
    rng = random.Random(a.seed)
    with tempfile.TemporaryDirectory(prefix="hostile_") as work:
        t = Trials(bin_dir, work)
        steps = (lambda: signal_trials(t, rng, a.signals), lambda: flag_trials(t),
                 lambda: parameter_trials(t), lambda: file_trials(t),
                 lambda: output_trials(t), lambda: memory_trials(t),
                 lambda: forage_trials(t), lambda: checkpoint_trials(t),
                 lambda: sweep_trials(t, rng, a.sweeps))
        only = {"checkpoints": steps[-2:-1], "sweeps": steps[-1:]}
        for step in only.get(a.only, steps):
            step()
        print("| tried | trials | outcome | promises broken |")
        print("|---|---|---|---|")
        for kind, n, outcome, broken in t.rows:
            print("| %s | %d | %s | %d |" % (kind, n, outcome.replace("|", "\\|"), broken))
        for kind, trial, why in t.broken:
            print("BROKEN %s: %s: %s" % (kind, trial.replace("\n", "\\n"), why.replace("\n", " ")))
    return 1 if t.broken else 0


if __name__ == "__main__":
    sys.exit(main())
