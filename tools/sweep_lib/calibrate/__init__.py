"""Calibration of a stochastic model to data (NSGA-II, ABC-SMC) and the exploration of what it
can do (pattern space exploration), on the colony programs or any simulator.

From Python (with tools/ on sys.path)::

    from sweep_lib.calibrate import fit_abc, fit_nsga2, explore_pse
    result = fit_abc({"mu": (-10, 10)}, {"mean": 1.3}, 20000,
                     simulator=lambda p, seed: {"mean": ...})
    result.posterior        # a DataFrame of weighted particles
    result.summary          # the answer's values (medians, intervals, ...)
"""

from typing import Any

__all__ = ["CalibrationResult", "calibrate", "explore_lhs", "explore_pse", "fit_abc",
           "fit_nsga2"]


def __getattr__(name: str) -> Any:
    # pandas only for the Python functions, not for each job of an engine.
    if name in __all__:
        from . import api
        return getattr(api, name)
    raise AttributeError(name)
