#!/usr/bin/python3
"""The Python module's speed against the programs' own: one run of 20,000 ticks (the module's
Simulation.step, keeping every tick's statistics and keeping none, against the program's
headless run, start-up included on both sides), and the ensemble of colonyfix seeds 1-60 at
2,000 ticks on every core (colonysim.ensemble against --runs 60). Then the module's own calls:
individuals() of a run of about 12,000 individuals, and to_bytes() of a run whose heap (the
default one) is full.

On a machine shared with other work a run's time moves by a tenth from one run to the next, more
than the difference looked for. So the single runs are timed in pairs, the module's (in a
process of its own) and the program's started together, and each pair gives a ratio, taken
under the same load; the ensembles, which each want every core, are timed one after the other.
Prints every time, the fastest of each and the median ratio.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [--bin build/release/bin]
        [--repeat 10] [--ticks 20000] [--seed 2] [--only steps|ensemble|calls]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

import colonysim


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def program(binary, *args):
    return [str(binary), "--headless", *map(str, args)]


MODULE_RUN = """
import sys, time, colonysim
start = time.perf_counter()
colonysim.Simulation(seed=int(sys.argv[1]), record=sys.argv[3]).step(int(sys.argv[2]))
print(time.perf_counter() - start)
"""


def paired(program_line, seed, ticks, record):
    """(module seconds, program seconds) of one pair started together."""
    module = subprocess.Popen([sys.executable, "-c", MODULE_RUN, str(seed), str(ticks), record],
                              stdout=subprocess.PIPE, text=True)
    start = time.perf_counter()
    subprocess.run(program_line, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    program_seconds = time.perf_counter() - start
    out, _ = module.communicate()
    if module.returncode != 0:
        sys.exit("the module's run failed")
    return float(out), program_seconds


def report(title, command, module, prog):
    ratios = sorted(m / p for m, p in zip(module, prog))
    print(title)
    print(f"  program ({command}): fastest {min(prog):.3f} s of "
          + ", ".join(f"{t:.3f}" for t in prog))
    print(f"  module: fastest {min(module):.3f} s of " + ", ".join(f"{t:.3f}" for t in module))
    print(f"  module / program: fastest {min(module) / min(prog):.3f}, median of the pairs "
          f"{statistics.median(ratios):.3f} ({ratios[0]:.3f} to {ratios[-1]:.3f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default="build/release/bin", type=pathlib.Path)
    parser.add_argument("--repeat", default=10, type=int)
    parser.add_argument("--ticks", default=20000, type=int)
    parser.add_argument("--seed", default=2, type=int)
    parser.add_argument("--only", choices=("steps", "ensemble", "calls"))
    args = parser.parse_args()
    print(f"colonysim {colonysim.__version__}, {os.cpu_count()} cores, load "
          + " ".join(f"{v:.1f}" for v in os.getloadavg()))
    if args.only in (None, "steps"):
        steps(args)
    if args.only in (None, "ensemble"):
        ensemble(args)
    if args.only in (None, "calls"):
        calls(args)


def steps(args):
    command = f"colony --headless --seed {args.seed} --ticks {args.ticks}"
    line = program(args.bin / "colony", "--seed", args.seed, "--ticks", args.ticks)
    for record in ("all", "none"):
        pairs = [paired(line, args.seed, args.ticks, record) for _ in range(args.repeat)]
        report(f"one colony run, seed {args.seed}, {args.ticks} ticks, record={record!r}, "
               "timed in pairs", command, [m for m, _ in pairs], [p for _, p in pairs])


def median_ms(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times), min(times)


def calls(args):
    sim = colonysim.Simulation(seed=args.seed, record="none")
    sim.run_until(colonysim.above("total_alive", 11999), 20000)
    median, fastest = median_ms(sim.individuals, 5 * args.repeat)
    print(f"individuals() of {len(sim.individuals())} individuals (seed {args.seed}, tick "
          f"{sim.tick}): median {median:.1f} ms, fastest {fastest:.1f} ms")
    full = colonysim.Simulation(seed=args.seed, record="none")
    full.run_until(colonysim.above("low_memory", 0), 200000)
    median, fastest = median_ms(full.to_bytes, 5 * args.repeat)
    print(f"to_bytes() of a full {full.heap_kib} KiB heap (seed {args.seed}, tick {full.tick}, "
          f"{full.counts()['total_alive']} alive, {len(full.to_bytes())} bytes): median "
          f"{median:.1f} ms, fastest {fastest:.1f} ms")


def ensemble(args):
    command = "colonyfix --headless --runs 60 --seed 1 --ticks 2000"
    line = program(args.bin / "colonyfix", "--runs", 60, "--seed", 1, "--ticks", 2000)
    module, prog = [], []
    for _ in range(args.repeat):
        module.append(timed(lambda: colonysim.ensemble(range(1, 61), 2000, "colonyfix")))
        prog.append(timed(lambda: subprocess.run(line, stdout=subprocess.DEVNULL, check=True)))
    report("ensemble of colonyfix seeds 1-60, 2000 ticks, every core, one after the other",
           command, module, prog)


if __name__ == "__main__":
    main()
