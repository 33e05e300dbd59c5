#!/usr/bin/python3
"""The Sobol intervals mean what they say: over 100 design seeds at N = 512, the 95 % intervals
of S1 and ST of the Ishigami function (a = 7, b = 0.1) and of a linear model cover the true
values in 90-99 % of the designs, and are on average at most 3 times as wide as the estimates'
actual spread (the range of their middle 95 % over the seeds, the width an exact interval would
have). The figures are printed; the README quotes them.
  sweep_coverage_test.py
"""

import os
import sys

import numpy

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from checks import Check, Verdict  # noqa: E402
from sweep_lib import analysis, designs  # noqa: E402

N = 512
SEEDS = range(1, 101)
PI = (-31416, 31416)  # -pi..pi in ten-thousandths


def Ishigami(x):
    x = x / 1e4
    return numpy.sin(x[:, 0]) + 7 * numpy.sin(x[:, 1]) ** 2 + \
        0.1 * x[:, 2] ** 4 * numpy.sin(x[:, 0])


def Linear(x):
    x = x / 1e4
    return x[:, 0] + 2 * x[:, 1] + 3 * x[:, 2]


MODELS = [
    ("Ishigami", Ishigami, {"x1": PI, "x2": PI, "x3": PI},
     [0.3139, 0.4424, 0.0], [0.5576, 0.4424, 0.2437]),
    ("linear", Linear, {"a": (0, 9999), "b": (0, 9999), "c": (0, 9999)},
     [1 / 14, 4 / 14, 9 / 14], [1 / 14, 4 / 14, 9 / 14]),
]


def Measure(model, ranges, scrambles):
    """Per index (S1 of each parameter, then ST): coverage, mean width over the actual spread,
    and the estimates' standard deviation over the seeds."""
    estimates, covered, widths = [], [], []
    for seed in SEEDS:
        design = designs.Design("sobol", ranges, N, None, seed, scrambles)
        y = model(numpy.array(designs.draw(design), dtype=float))
        result = analysis.sobol(y, N, len(ranges), scrambles, 1000, seed)
        triples = result.first + result.total
        estimates.append([t[0] for t in triples])
        covered.append([(t[1], t[2]) for t in triples])
        widths.append([t[2] - t[1] for t in triples])
    return numpy.array(estimates), numpy.array(covered), numpy.array(widths)


def Main():
    default = designs.check_design(designs.DesignRequest("sobol", samples=N,
                                                         ranges=["x=0:1"]), {"x": (0, 1)})
    print(f"N = {N}, {len(SEEDS)} design seeds; coverage % / mean width over the spread / sd")
    for name, model, ranges, s1, st in MODELS:
        truth = numpy.array(s1 + st)
        labels = [f"S1 {n}" for n in ranges] + [f"ST {n}" for n in ranges]
        for scrambles in (default.scrambles, 1):
            estimates, bounds, widths = Measure(model, ranges, scrambles)
            coverage = ((bounds[:, :, 0] <= truth) & (truth <= bounds[:, :, 1])).mean(axis=0)
            spread = numpy.percentile(estimates, 97.5, axis=0) - \
                numpy.percentile(estimates, 2.5, axis=0)
            ratio = widths.mean(axis=0) / spread
            how = f"{scrambles} scrambles, jackknife" if scrambles > 1 else \
                "1 scramble, bootstrap of rows"
            print(f"{name}, {how}:")
            for label, c, r, sd in zip(labels, coverage, ratio, estimates.std(axis=0)):
                print(f"  {label:6} {100 * c:5.1f} %  {r:6.2f}x  {sd:.4f}")
            if scrambles == default.scrambles:
                for label, c, r in zip(labels, coverage, ratio):
                    Check(0.90 <= c <= 0.99, f"{name} {label}: covered in {100 * c:.0f} % of "
                                             "the designs, not 90-99 %")
                    Check(r <= 3, f"{name} {label}: intervals {r:.2f} times the spread")
    return Verdict()


if __name__ == "__main__":
    sys.exit(Main())
