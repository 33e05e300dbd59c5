"""What the Python tests of the tools share: checks that are counted, not raised, so that one run
of a test says every fault it finds; and the sweep tests' processes and files: the tool, the
processes under one, a kill of all of them at once, the temporary files a writer left."""

import os
import signal
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
TOOL = os.path.join(ROOT, "tools", "sweep")

failures = []


def Check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return ok


def WaitFor(test, seconds, what):
    """Whether test() came true within `seconds` (polled); a failed check when not."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.05)
    Check(False, f"{what}: not within {seconds} s")
    return False


def Verdict():
    """The test's exit code: 1 when a check failed."""
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    return 0


def Descendants(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children.get(p, [])
    return found


def FrozenKill(tool):
    """SIGKILL to the tool (a Popen) and everything under it at once: every process is stopped
    first, until no new one appears (a job the engine started meanwhile would otherwise finish
    its run after the kill), then killed."""
    frozen = set()
    while True:
        found = set(Descendants(tool.pid)) - frozen
        if not found:
            break
        for pid in found:
            try:
                os.kill(pid, signal.SIGSTOP)
            except ProcessLookupError:
                pass
        frozen |= found
    for pid in frozen:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    tool.communicate()


def Temporaries(directory):
    """The temporary files a writer left anywhere under directory."""
    found = []
    for place, _, names in os.walk(directory):
        found += [os.path.join(place, n) for n in names if ".tmp-" in n]
    return found
