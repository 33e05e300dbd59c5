"""What the Python tests of the tools share: checks that are counted, not raised, so that one run
of a test says every fault it finds."""

import sys

failures = []


def Check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


def Verdict():
    """The test's exit code: 1 when a check failed."""
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    return 0
