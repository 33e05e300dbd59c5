#!/usr/bin/python3
"""Small models with known answers for the calibration tests, as simulators: Name=value lines
and seed=N on stdin, column,value lines on stdout. The first argument names the model."""

import random
import sys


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
