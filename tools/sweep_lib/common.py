"""What every part of the sweep tool shares: its exit codes, its one kind of error, the colony's
parameter names and writing a file whole or not at all."""

import os
import re
import socket

# The parameter file's order, and its three groups of values (one line each in a point's file).
NAMES = ["BugLifeSpan", "CubLifeSpan", "SlaveLifeSpan", "HunterLifeSpan", "SlaveMatureAge",
         "HunterMatureAge", "SlaveGestation", "HunterGestation", "SlaveLitter", "HunterLitter",
         "HunterSightRange"]
GROUPS = [4, 4, 3]
# The two axes that are not parameters: the program's heap and the program itself.
HEAP = "heap_kib"
PROGRAM = "program"
MAX_HEAP_KIB = 65536


def _from_manifest(names: list[str], groups: list[int],
                   max_heap_kib: int) -> tuple[list[str], list[int], int]:
    """The parameter names, groups and heap bound of the build's manifest, where the tree has
    a build (build/release/manifest.json); else those given (tests/run/manifest_test.py holds
    them equal)."""
    import json
    manifest = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.realpath(__file__)))), "build", "release", "manifest.json")
    try:
        with open(manifest, encoding="utf-8") as file:
            m = json.load(file)
        return ([str(p["name"]) for p in m["parameters"]], [int(n) for n in m["parameter_lines"]],
                int(m["heap_kib"]["max"]))
    except (OSError, ValueError, KeyError, TypeError):
        return names, groups, max_heap_kib


NAMES, GROUPS, MAX_HEAP_KIB = _from_manifest(NAMES, GROUPS, MAX_HEAP_KIB)

USAGE_EXIT = 64        # bad command line, grid, design, base file or directory
DATA_EXIT = 65         # a table to analyse that does not say what it needs to
UNAVAILABLE_EXIT = 69  # the engine, gnuplot or scipy is not installed
FAILED_EXIT = 1        # runs failed or are missing, or the table could not be merged


class Failure(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


def Fail(code, message):
    raise Failure(code, message)


def ParseInt(text, where, low, high):
    text = text.strip()
    if not re.fullmatch(r"[+-]?[0-9]+", text):
        Fail(USAGE_EXIT, f"{where}: not a whole number: {text!r}")
    value = int(text)
    if not low <= value <= high:
        Fail(USAGE_EXIT, f"{where}: {value} is outside {low}..{high}")
    return value


def TemporaryName(path):
    """A name beside `path` that no other writer on any machine of the sweep uses; '.'-prefixed
    and ending in '.tmp-...', so that the merge and the tool's clean-up know it for what it is."""
    head, tail = os.path.split(path)
    return os.path.join(head, f".{tail}.tmp-{socket.gethostname()}-{os.getpid()}")


def IsTemporaryName(name):
    return name.startswith(".") and ".tmp-" in name


def WriteAtomically(path, text):
    temporary = TemporaryName(path)
    try:
        with open(temporary, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise
