#!/usr/bin/python3
"""How an ensemble's runs fill J cores, replayed from what they wrote, whatever the load.

An ensemble run with --stats leaves each run's wall time (the summary's wall_s, which leaves
out the time a run waits for its turn) and its statistics file; the cost of a tick is taken as
proportional to the individuals alive then (total_alive, plus a constant for the tick itself).
The runs are then replayed on J ideal cores: one after the other, each to its end (the schedule
before runs took turns), and taking turns as the ensemble does (run/pool.h): up to K runs a
core begun, in order each to its end until the last run is taken, then in the tail a run that
has had its slice gives its core to a run not begun or to one with more estimated time left
(its pace so far times its ticks left). The share of the cores kept busy is the efficiency the
ensemble would have on cores that did not slow each other down.

    colonyfix --headless --seed 1 --ticks 2000 --runs 60 --jobs 1 --stats f.csv > rows.csv
    bench/ensemble_schedule.py rows.csv f.csv 15
"""
import argparse
import csv
import heapq
import os


def table(path):
    with open(path, encoding="utf-8") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def tick_costs(rows, stats):
    """Each run's ticks' costs in seconds, in seed order."""
    stem, extension = os.path.splitext(stats)
    runs = []
    for row in rows:
        ticks = table(f"{stem}-{row['seed']}{extension}")
        weights = [int(t["total_alive"]) + 50 for t in ticks]
        scale = float(row["wall_s"]) / sum(weights)
        runs.append([w * scale for w in weights])
    return runs


def one_after_another(runs, cores):
    free = [0.0] * cores
    for run in runs:
        heapq.heappush(free, heapq.heappop(free) + sum(run))
    return max(free)


class Run:
    def __init__(self, index, costs):
        self.index, self.costs = index, costs
        self.step, self.served, self.since, self.queued = 0, 0.0, 0.0, 0
        self.started = False

    def left(self):
        if self.step == 0:
            return 0.0
        return self.served * (len(self.costs) - self.step) / self.step


def taking_turns(runs, cores, in_flight, slice_s, policy="left", switch_s=0.0002):
    """The ensemble's end in seconds; policy "left" is the pool's, "served" prefers the run that
    has run longest, "round" the one that has waited longest."""
    taken = 0
    queued = 0

    def take():
        nonlocal taken
        if taken == len(runs):
            return None
        run = Run(taken, runs[taken])
        taken += 1
        return run

    def key(run):
        if policy == "left":
            return run.left()
        if policy == "served":
            return run.served
        return -run.queued

    waiting = [r for r in (take() for _ in range(min(in_flight, len(runs)))) if r]

    def pick():
        best = None
        for w in waiting:
            if best is None:
                best = w
            elif not w.started or not best.started:
                if not w.started and (best.started or w.index < best.index):
                    best = w
            elif taken == len(runs) and key(w) > key(best):
                best = w
        waiting.remove(best)
        best.started = True
        return best

    going = []  # [clock, core, run]
    for core in range(min(cores, len(waiting))):
        going.append([0.0, core, pick()])
    end = 0.0
    while going:
        slot = min(going, key=lambda g: g[0])
        run = slot[2]
        slot[0] += run.costs[run.step]
        run.served += run.costs[run.step]
        run.step += 1
        now = slot[0]
        if run.step == len(run.costs):
            end = max(end, now)
            new = take()
            if new:
                waiting.append(new)
            if waiting:
                slot[2] = pick()
                slot[2].since = now
                slot[0] = now + switch_s
            else:
                going.remove(slot)
            continue
        if taken == len(runs) and waiting and now - run.since >= slice_s:
            best = max(waiting, key=lambda w: (not w.started, key(w)))
            margin = slice_s if policy != "round" else float("-inf")
            if not best.started or key(best) > key(run) + margin:
                queued += 1
                run.queued = queued
                waiting.append(run)
                slot[2] = pick()
                slot[2].since = now
                slot[0] = now + switch_s
            else:
                run.since = now
    return end


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("rows", help="the ensemble's summary (standard output)")
    parser.add_argument("stats", help="its --stats name (e.csv for e-1.csv, e-2.csv, ...)")
    parser.add_argument("cores", type=int, nargs="+", help="J, the runs at once")
    parser.add_argument("--slice-ms", type=float, default=20.0)
    args = parser.parse_args()
    runs = tick_costs(table(args.rows), args.stats)
    work = sum(sum(r) for r in runs)
    longest = max(sum(r) for r in runs)
    print(f"{len(runs)} runs, {work:.2f} s of work, the longest {longest:.3f} s")
    print(f"{'J':>4} {'bound s':>8} {'in order s':>10} {'busy':>5}"
          "   turns: in flight, policy, s, busy")
    for cores in args.cores:
        bound = max(work / cores, longest)
        alone = one_after_another(runs, cores)
        line = f"{cores:4d} {bound:8.3f} {alone:10.3f} {work / cores / alone:5.0%}  "
        for per_core in (2, 4):
            for policy in ("left", "served", "round"):
                end = taking_turns(runs, cores, per_core * cores, args.slice_ms / 1000, policy)
                line += f" | {per_core * cores} {policy} {end:.3f} {work / cores / end:.0%}"
        print(line)


if __name__ == "__main__":
    main()
