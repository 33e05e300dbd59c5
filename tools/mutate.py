#!/usr/bin/python3
"""Mutation check, run by hand before a release: applies each mutant of the list below (a small
fault put into the sources), rebuilds, runs the tests that should catch it and reports the
mutants that no test caught. The sources are put back after every mutant, whatever happens.

  tools/mutate.py [--build build/release] [--suite] [--only NAME[,NAME...]] [--list]

--suite runs the whole release suite (ctest) for each mutant instead of its focused tests.
Exit 0 when every mutant was caught, 1 when some survived, 2 when one could not be applied or
built (a mutant list gone out of date with the sources)."""

import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))

# (name, file, text, mutated text, [(test binary, gtest filter), ...])
MUTANTS = [
    ("checkpoint keeps created in the kill marks' slot", "colony/simulation.cpp",
     "c.hunters, c.created, c.kill_marks}) out.I64(v);",
     "c.hunters, c.created, c.created}) out.I64(v);",
     [("colony_tests", "RestoredRun.*:Checkpoint*")]),
    ("a skipped creation keeps its block", "colony/spawn.h",
     "  world.heap.Free(body);\n", "",
     [("colony_tests", "HeapLimit.*:ColonyRulesTest.*")]),
    ("a restored heap takes free blocks side by side", "platform/heap.cpp",
     '    if (free && last_free) in.Fail("two free heap blocks side by side");\n', "",
     [("platform_tests", "HeapLayout.*")]),
    ("a restored heap takes a free block under the top", "platform/heap.cpp",
     '  if (last_free) in.Fail("a free heap block under the top");\n', "",
     [("platform_tests", "HeapLayout.*")]),
    ("death at the life span itself", "colony/creature.h",
     "if (self.Age > self.LifeSpan) self.Dead = true;",
     "if (self.Age >= self.LifeSpan) self.Dead = true;",
     [("colony_tests", "ColonyRulesTest.*:PreyTest.*:HunterTest.*")]),
    ("prey replaced at the life span itself", "colony/prey.cpp",
     "  if (Age > LifeSpan) {", "  if (Age >= LifeSpan) {",
     [("colony_tests", "ColonyRulesTest.*:PreyTest.*")]),
    ("hunters drawn black at the life span itself", "colony/hunter.cpp",
     "  if (Age > LifeSpan) Colour = platform::kBlack;",
     "  if (Age >= LifeSpan) Colour = platform::kBlack;",
     [("colony_tests", "ColonyRulesTest.*:HunterTest.*")]),
    ("a hunter marks before it steps", "colony/hunter.cpp",
     "  MoveAs(*this, world);\n  Check(world);\n", "  Check(world);\n  MoveAs(*this, world);\n",
     [("colony_tests", "ColonyRulesTest.*:HunterTest.*")]),
    ("the sight range taken inclusively", "colony/lists.cpp",
     "  std::int32_t best = world.params.HunterSightRange;",
     "  std::int32_t best = world.params.HunterSightRange + 1;",
     [("colony_tests", "HunterTest.*:Index*")]),
    ("a kind that never lived said to die out", "colony/run_summary.cpp",
     "if (kind.last == 0 && kind.seen) r.died_out[k] = kind.fell;",
     "if (kind.last == 0) r.died_out[k] = kind.fell;",
     [("colony_tests", "RunSummaryTest.*")]),
    ("the statistics' kill marks column shows the creations", "colony/fields.h",
     "[](const TickRow& r) { return fields::Int(r.counts.kill_marks); }",
     "[](const TickRow& r) { return fields::Int(r.counts.created); }",
     [("colony_tests", "StatsFile*:RestoredRun.*")]),
    ("a missing value written as 0", "platform/fields.cpp",
     "    case 0:\n      break;\n", "    case 0:\n      out += '0';\n      break;\n",
     [("platform_tests", "FieldsTest.*")]),
]


def Run(command, **kw):
    return subprocess.run(command, cwd=ROOT, capture_output=True, text=True, **kw)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build/release")
    p.add_argument("--suite", action="store_true", help="the whole ctest suite for each mutant")
    p.add_argument("--only", help="the mutants to apply, by name, comma-separated")
    p.add_argument("--list", action="store_true", help="list the mutants and exit")
    p.add_argument("--jobs", type=int, default=6)
    o = p.parse_args()
    mutants = MUTANTS
    if o.only:
        wanted = o.only.split(",")
        mutants = [m for m in MUTANTS if m[0] in wanted]
        unknown = set(wanted) - {m[0] for m in mutants}
        if unknown:
            print(f"mutate: no mutant named {', '.join(sorted(unknown))}", file=sys.stderr)
            return 2
    if o.list:
        for name, path, *_ in mutants:
            print(f"{path}: {name}")
        return 0
    dirty = Run(["git", "status", "--porcelain", "--"] + sorted({m[1] for m in mutants})).stdout
    if dirty.strip():
        print("mutate: the files to mutate have changes of their own; commit or stash them",
              file=sys.stderr)
        return 2
    build = os.path.join(ROOT, o.build)
    survivors, broken = [], []
    for name, path, text, mutated, tests in mutants:
        file = os.path.join(ROOT, path)
        with open(file, encoding="utf-8") as f:
            original = f.read()
        if original.count(text) != 1:
            broken.append(f"{name}: its text is not once in {path}")
            continue
        try:
            with open(file, "w", encoding="utf-8") as f:
                f.write(original.replace(text, mutated))
            targets = sorted({t for t, _ in tests})
            built = Run(["cmake", "--build", build, "-j", str(o.jobs)] +
                        ([] if o.suite else ["--target"] + targets))
            if built.returncode != 0:
                broken.append(f"{name}: does not build")
                continue
            if o.suite:
                caught = Run(["ctest", "--test-dir", build, "-j", str(o.jobs)]).returncode != 0
            else:
                caught = any(Run([os.path.join(build, "bin", binary), "--gtest_filter=" + tests_of],
                                 timeout=600).returncode != 0
                             for binary, tests_of in tests)
        finally:
            with open(file, "w", encoding="utf-8") as f:
                f.write(original)
        print(f"{'caught' if caught else 'SURVIVED'}: {name} ({path})", flush=True)
        if not caught:
            survivors.append(name)
    # The build as the sources are again.
    Run(["cmake", "--build", build, "-j", str(o.jobs)])
    for line in broken:
        print("mutate: " + line, file=sys.stderr)
    print(f"{len(mutants) - len(survivors) - len(broken)} of {len(mutants)} mutants caught"
          + (f"; survivors: {'; '.join(survivors)}" if survivors else ""))
    return 2 if broken else 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
