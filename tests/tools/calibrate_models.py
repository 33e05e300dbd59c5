#!/usr/bin/python3
"""Small models with known answers for the calibration tests, as simulators: Name=value lines
and seed=N on stdin, column,value lines on stdout. The first argument names the model."""

import os
import random
import sys
import time


def main():
    model = sys.argv[1]
    p = dict(line.strip().split("=", 1) for line in sys.stdin if "=" in line)
    seed = int(p.pop("seed"))
    x = {k: float(v) for k, v in p.items()}
    r = random.Random(seed)
    if model == "normal":
        # The mean of 20 draws of N(mu, 1): the posterior of mu is N(mean, 1/20).
        print(f"mean,{sum(r.gauss(x['mu'], 1) for _ in range(20)) / 20!r}")
    elif model == "bowl":
        # Two errors at odds in a and both growing with b: the front is b = 0, a from 0 to 1,
        # and its member nearest no error at all is a = 0.5.
        print(f"left,{x['a'] + x['b']!r}")
        print(f"right,{1 - x['a'] + x['b']!r}")
        print("# a comment line, which a simulator may print")
    elif model == "lucky":
        # The bowl seen through noise that, on three seeds in ten, hides b: judged on a seed or
        # two, many candidates far from b = 0 look as good as those on it; the medians over
        # many seeds find the bowl's front again.
        hidden = r.random() < 0.3
        shift = 0.0 if hidden else x["b"]
        print(f"left,{x['a'] + shift + r.gauss(0, 0.03)!r}")
        print(f"right,{1 - x['a'] + shift + r.gauss(0, 0.03)!r}")
    elif model == "steadier":
        # y around mu, its noise 1.5 (1 - mu): steadier the larger mu. The median of y is mu,
        # so against y = 0.5 the truth is mu = 0.5; yet a run's distance |y - 0.5| has its
        # median smallest near mu = 0.75, where runs are steadier though their middle is off.
        print(f"y,{x['mu'] + 1.5 * (1 - x['mu']) * r.gauss(0, 1)!r}")
    elif model == "gated":
        # The normal model; with CALIBRATE_GATE (a directory) set, the runs after the first
        # CALIBRATE_GATE_AFTER wait until the file "open" appears there, so that a test finds a
        # round stopped midway for as long as it needs.
        gate = os.environ.get("CALIBRATE_GATE")
        if gate:
            number = 1
            while True:
                try:
                    os.close(os.open(os.path.join(gate, f"run-{number:06d}"),
                                     os.O_CREAT | os.O_EXCL | os.O_WRONLY))
                    break
                except FileExistsError:
                    number += 1
            if number > int(os.environ["CALIBRATE_GATE_AFTER"]):
                while not os.path.exists(os.path.join(gate, "open")):
                    time.sleep(0.05)
        print(f"mean,{sum(r.gauss(x['mu'], 1) for _ in range(20)) / 20!r}")
    elif model == "corner":
        # Outputs crowded into one corner of their grid: most of it is reached by few inputs.
        print(f"y1,{x['a'] ** 6!r}")
        print(f"y2,{(x['a'] * x['b']) ** 3!r}")
    elif model == "flaky":
        # Fails on some seeds, prints garbage on others, else a fine output.
        if seed % 5 == 0:
            sys.exit(3)
        if seed % 5 == 1:
            print("mean is nine")
        else:
            print(f"mean,{x['mu'] + r.gauss(0, 0.1)!r}")
    elif model == "fail":
        print("the model cannot start", file=sys.stderr)
        sys.exit(2)
    elif model == "garbage":
        print("hello")
    elif model == "missing":
        print("other,1")
    else:
        sys.exit(f"no model {model}")


if __name__ == "__main__":
    main()
