"""Calibration of a stochastic model to data (NSGA-II, ABC-SMC) and the exploration of what it
can do (pattern space exploration), on the colony programs or any simulator.

From Python (with tools/ on sys.path)::

    from sweep_lib.calibrate import fit_abc, fit_nsga2, explore_pse
    result = fit_abc(ranges={"mu": (-10, 10)}, target="obs.csv", budget=20000,
                 simulator=lambda p, seed: {"mean": ...})
    result.posterior        # a DataFrame of weighted particles
    result.summary          # the answer's values (medians, intervals, ...)
"""

from .api import (CalibrationResult, calibrate, explore_lhs, explore_pse, fit_abc,
                  fit_nsga2)

__all__ = ["CalibrationResult", "calibrate", "explore_lhs", "explore_pse", "fit_abc",
           "fit_nsga2"]
