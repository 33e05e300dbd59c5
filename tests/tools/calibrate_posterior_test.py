#!/usr/bin/python3
"""ABC-SMC against a posterior known exactly: the mean mu of 20 draws of N(mu, 1) under a flat
prior on -10..10 has the posterior N(mean, 1/20) cut to the prior. Over 20 targets, each with a
truth drawn from the prior, the posterior mean must be within 0.1 posterior standard deviations
of the exact one and the 90 % interval must cover the truth in 16 to 19 of them (a calibrated
interval covers it in 18 on average; 20 of 20 says the intervals are too wide)."""

import sys
from pathlib import Path

import numpy as np
from scipy.stats import truncnorm

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent.parent / "tools"))

from checks import Check, Verdict  # noqa: E402
from sweep_lib.calibrate import fit_abc  # noqa: E402

DRAWS = 20
SD = 1 / np.sqrt(DRAWS)


def model(params, seed):
    return {"mean": float(np.random.default_rng(seed).normal(params["mu"], SD))}


def main():
    rng = np.random.default_rng(2027)
    covered, errors, widths = 0, [], []
    for k in range(20):
        truth = rng.uniform(-10, 10)
        observed = rng.normal(truth, SD)
        result = fit_abc({"mu": (-10, 10)}, {"mean": observed}, 40000, simulator=model,
                         population=1000, design_seed=k)
        mu = result.summary["parameters"]["mu"]
        a, b = (-10 - observed) / SD, (10 - observed) / SD
        exact_mean = truncnorm.mean(a, b, loc=observed, scale=SD)
        exact_sd = truncnorm.std(a, b, loc=observed, scale=SD)
        errors.append(abs(mu["mean"] - exact_mean) / exact_sd)
        widths.append((mu["high"] - mu["low"]) / (exact_sd * 2 * 1.6449))
        covered += mu["low"] <= truth <= mu["high"]
        post = result.posterior
        Check(len(post) == 1000 and abs(post["weight"].sum() - 1) < 1e-9,
              f"target {k}: 1000 particles whose weights sum to 1")
    print(f"posterior mean error at most {max(errors):.3f} sd (mean {np.mean(errors):.3f}); "
          f"90 % intervals {np.mean(widths):.3f} x the exact width; cover {covered} of 20")
    Check(max(errors) < 0.1, f"every posterior mean within 0.1 sd of the exact: {errors}")
    Check(16 <= covered <= 19, f"the 90 % intervals cover the truth in 16-19 of 20: {covered}")
    Check(0.9 < np.mean(widths) < 1.1, f"the intervals are as wide as the exact: {widths}")
    return Verdict()


if __name__ == "__main__":
    sys.exit(main())
