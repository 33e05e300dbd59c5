"""Random calls of the whole Python surface with random arguments for a while: whatever they
are given, the module raises one of its documented exceptions or returns, and the interpreter
never crashes (a crash ends this test's process, which ctest reports).
COLONYSIM_FUZZ_SECONDS sets the while (default 20); the seed is printed to repeat a failure."""

import copy
import math
import os
import pickle
import random
import time

import numpy as np
import pytest

import colonysim
from conftest import decode_checkpoint, encode_checkpoint

ALLOWED = (TypeError, ValueError, OverflowError, OSError, colonysim.HeapOverflow,
           colonysim.CheckpointError)
NAMES = list(colonysim.Simulation(seed=1).params)


class BadIndex:
    """An object whose every conversion fails."""

    def __index__(self):
        raise ZeroDivisionError("index")

    def __iter__(self):
        raise ZeroDivisionError("iter")

    def __bool__(self):
        raise ZeroDivisionError("bool")

    def __fspath__(self):
        raise ZeroDivisionError("fspath")


class Fuzzer:
    def __init__(self, rnd, tmp_path):
        self.rnd = rnd
        self.tmp = tmp_path
        self.files = []
        self.runs = [colonysim.Simulation(seed=1, heap_kib=64)]
        self.forages = [colonysim.Forage(40, seed=1)]

    def integer(self):
        r = self.rnd
        return r.choice([0, 1, -1, 2, 7, 20, 639, 640, 479, 2**15, 2**16 + 3, 2**31 - 1, 2**31,
                         -2**31, -2**31 - 1, 2**63, 2**64 - 1, 2**64, -2**64, 10**30,
                         r.randint(-100, 100), r.randint(0, 2**64), np.int16(-5), np.uint8(9),
                         np.int64(2**40)])

    def value(self, depth=0):
        r = self.rnd
        kind = r.randrange(12 if depth < 2 else 9)
        return [self.integer, lambda: r.uniform(-1e3, 1e3), lambda: math.nan,
                lambda: r.choice(["", "colony", "colonyfix", "forage", "7", "\0", "\udcff"]),
                lambda: bytes(r.randrange(256) for _ in range(r.randrange(6))),
                lambda: None, lambda: r.choice([True, False]), BadIndex,
                lambda: np.zeros(r.randrange(4), dtype=r.choice([np.int8, np.float32])),
                lambda: [self.value(depth + 1) for _ in range(r.choice([0, 3, 11]))],
                lambda: {r.choice(NAMES + ["Nope", 3]): self.value(depth + 1)
                         for _ in range(r.randrange(4))},
                lambda: (self.value(depth + 1),)][kind]()

    def not_a_count(self):
        """A value that is no count of steps that could take long: a negative or huge integer,
        or none at all."""
        value = self.value()
        try:
            n = int(value.__index__())
        except Exception:  # noqa: BLE001 (no integer)
            return value
        return n if n < 0 or n > 2**62 else -n - 1

    def small(self):
        """A step count that ends soon, or a value that is no step count."""
        r = self.rnd
        return r.choice([0, 1, 3, r.randrange(40)]) if r.random() < 0.8 else self.not_a_count()

    def heap(self):
        return self.rnd.choice([None, None, 1, 2, 64, 200, 768]) if self.rnd.random() < 0.8 \
            else self.value()

    def path(self):
        r = self.rnd
        if self.files and r.random() < 0.6:
            return r.choice(self.files)
        return r.choice([self.tmp / "missing.ck", self.tmp, str(self.tmp / "out.bin"),
                         str(self.tmp / "no" / "dir.ck"), self.value()])

    def checkpoint(self):
        """A file holding a good checkpoint, a changed one, or one whose state is changed."""
        r = self.rnd
        source = r.choice(self.runs + self.forages)
        path = self.tmp / f"f{len(self.files)}.ck"
        source.save(path)
        data = bytearray(path.read_bytes())
        how = r.randrange(4)
        if how == 1:
            for _ in range(r.randint(1, 4)):
                data[r.randrange(len(data))] = r.randrange(256)
        elif how == 2:
            data = data[: r.randrange(len(data))]
        elif how == 3:
            program, version, state = decode_checkpoint(bytes(data))
            state = bytearray(state)
            for _ in range(r.randint(1, 3)):
                state[r.randrange(len(state))] = r.randrange(256)
            if r.random() < 0.3:
                program = r.choice(["colony", "colonyfix", "forage"])
            data = encode_checkpoint(program, version, bytes(state))
        path.write_bytes(bytes(data))
        self.files.append(path)

    def callback(self):
        """None, a callback that goes on or ends the step, or something else."""
        r = self.rnd
        return r.choice([None, lambda run: None, lambda run: run.tick % 5 != 0,
                         lambda run: run.counts(), lambda run: False, self.value()])

    def state_bytes(self):
        """A run's bytes, changed or cut short at times, or some other value."""
        r = self.rnd
        source = r.choice(self.runs + self.forages)
        data = bytearray(source.to_bytes())
        how = r.randrange(4)
        if how == 1:
            data[r.randrange(len(data))] = r.randrange(256)
        elif how == 2:
            data = data[: r.randrange(len(data))]
        elif how == 3:
            return self.value()
        return r.choice([bytes, bytearray, memoryview])(data)

    def condition(self):
        r = self.rnd
        column = r.choice(["bugs", "hunters", "total_alive", "low_memory", "nope"]) \
            if r.random() < 0.8 else self.value()
        value = r.choice([0, 1, 50, 2.5, -1]) if r.random() < 0.8 else self.value()
        return r.choice([colonysim.above, colonysim.below])(column, value)

    def new_calls(self, sim, forage):
        """The calls of stopping, watching, bounding, copying and changing runs."""
        r = self.rnd
        unmade = r.choice([colonysim.Simulation, colonysim.Forage, colonysim.Condition])
        return [
            lambda: sim.step(self.small(), callback=self.callback(),
                             every=r.choice([1, 3, 7, self.value()])),
            lambda: sim.stop(), lambda: forage.stop(),
            lambda: sim.stats(r.choice([None, r.randrange(-5, 50), self.value()]),
                              r.choice([None, r.randrange(-5, 50), self.value()])),
            lambda: self.runs.append(colonysim.Simulation(
                seed=r.randrange(9), heap_kib=self.heap(),
                record=r.choice(["auto", "all", "none", 1, 4, self.value()]))),
            lambda: self.runs.append(colonysim.Simulation.from_bytes(self.state_bytes())),
            lambda: self.forages.append(colonysim.Forage.from_bytes(self.state_bytes())),
            lambda: pickle.loads(pickle.dumps(r.choice([sim, forage, self.condition()]),
                                              r.choice([-1, 0, 1, 2, 5, self.value()]))),
            lambda: self.runs.append(r.choice([copy.copy, copy.deepcopy])(sim)),
            lambda: self.forages.append(copy.deepcopy(forage)),
            lambda: sim.individuals(), lambda: forage.ants(),
            lambda: sim.set_params(**{r.choice(NAMES + ["Nope"]): self.integer()}),
            lambda: sim.set_params(self.value()),
            lambda: sim.run_until(r.choice([colonysim.hunters_extinct, colonysim.prey_extinct,
                                            lambda run: self.value(), self.condition(),
                                            self.value()]),
                                  self.small(), callback=self.callback()),
            self.condition,
            lambda: r.choice([colonysim.hunters_extinct, self.condition()])(
                r.choice([sim, forage, self.value()])),
            lambda: getattr(unmade.__new__(unmade),
                            r.choice(["step", "stats", "to_bytes", "ants", "individuals",
                                      "__call__", "stop", "__getstate__", "screen"]))(),
            lambda: unmade.__new__(unmade).__setstate__(r.choice([self.value(), ()])),
            lambda: forage.step(self.small(), callback=self.callback()),
        ]

    def call(self):
        r = self.rnd
        sim, forage = r.choice(self.runs), r.choice(self.forages)
        calls = self.new_calls(sim, forage) + [
            lambda: self.runs.append(colonysim.Simulation(
                r.choice(["colony", "colonyfix"]) if r.random() < 0.8 else self.value(),
                seed=r.choice([None, self.integer(), self.value()]),
                params=r.choice([None, self.value(), {r.choice(NAMES): self.integer()}]),
                heap_kib=self.heap())),
            lambda: sim.step(self.small()),
            lambda: sim.counts(), lambda: sim.stats(), lambda: sim.summary(),
            lambda: sim.screen(), lambda: sim.inspect(self.value(), self.value()),
            lambda: sim.inspect(r.randrange(640), r.randrange(480)),
            lambda: sim.to_png(self.path()), lambda: sim.save(self.path()),
            lambda: self.runs.append(colonysim.Simulation.load(self.path())),
            lambda: colonysim.ensemble(r.choice([[r.randrange(9) for _ in range(3)], self.value()]),
                                       r.choice([1, 5, self.not_a_count()]),
                                       r.choice(["colony", "colonyfix", self.value()]),
                                       params=r.choice([None, self.value()]),
                                       heap_kib=self.heap(), jobs=r.choice([None, 2, self.value()]),
                                       stats=r.choice([False, True, self.value()])),
            lambda: colonysim.scan(r.choice([[{}, {r.choice(NAMES): self.integer()}],
                                             [self.value()], self.value()]),
                                   r.choice([[r.randrange(9)], self.value()]),
                                   r.choice([1, 5, self.not_a_count()]),
                                   r.choice(["colony", "colonyfix", self.value()]),
                                   heap_kib=self.heap(), jobs=r.choice([None, 2, self.value()]),
                                   stats=r.choice([False, True, self.value()])),
            lambda: self.forages.append(colonysim.Forage(
                r.choice([0, 30, 4000, self.integer(), self.value()]),
                seed=r.choice([None, self.integer()]), heap_kib=self.heap())),
            lambda: forage.step(self.small()), lambda: forage.finish(),
            lambda: forage.screen(), lambda: forage.inspect(self.value(), self.value()),
            lambda: forage.save(self.path()),
            lambda: self.forages.append(colonysim.Forage.load(self.path())),
            self.checkpoint,
        ]
        r.choice(calls)()
        # Long runs would only slow the search down.
        self.runs = [s for s in self.runs if s.tick < 2000][-6:] or self.runs[:1]
        self.forages = self.forages[-4:]


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # the truth of an empty array
def test_random_calls_raise_only_what_is_documented(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # where the random file names land
    seed = int(os.environ.get("COLONYSIM_FUZZ_SEED", time.time_ns() % 2**32))
    seconds = float(os.environ.get("COLONYSIM_FUZZ_SECONDS", "20"))
    print(f"fuzz seed {seed}")
    fuzzer = Fuzzer(random.Random(seed), tmp_path)
    end = time.monotonic() + seconds
    calls = 0
    outcomes = {}
    while time.monotonic() < end:
        try:
            fuzzer.call()
            outcome = "returned"
        except ALLOWED as e:
            outcome = type(e).__name__
        except RuntimeError as e:
            # Only a forage run that has ended refuses more passes.
            if not str(e).startswith(("the run has finished", "the run ended: ")):
                pytest.fail(f"fuzz seed {seed}, call {calls}: RuntimeError: {e}")
            outcome = "ended"
        except AttributeError as e:
            # A name an object made by __new__ alone does not have at all.
            if "object has no attribute" not in str(e):
                pytest.fail(f"fuzz seed {seed}, call {calls}: AttributeError: {e}")
            outcome = "no such name"
        except ZeroDivisionError:
            outcome = "the argument's own error"  # raised by BadIndex, passed on as it is
        except Exception as e:  # noqa: BLE001 (anything else is the fault looked for)
            pytest.fail(f"fuzz seed {seed}, call {calls}: {type(e).__name__}: {e}")
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        calls += 1
    print(outcomes)
    assert outcomes.get("returned", 0) > calls // 10, outcomes
    assert {"TypeError", "ValueError", "CheckpointError"} <= set(outcomes), outcomes
