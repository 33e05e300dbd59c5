"""What every part of the sweep tool shares: its exit codes, its one kind of error, the colony's
parameter names and writing a file whole or not at all."""

from __future__ import annotations

import errno
import os
import re
import socket
import stat
from pathlib import Path
from typing import NoReturn, Union

PathLike = Union[str, "os.PathLike[str]"]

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
IO_EXIT = 74           # a file of the sweep that cannot be written (a full disk)
FAILED_EXIT = 1        # runs failed or are missing, or the table could not be merged


class SweepError(Exception):
    """A failure the tool reports in one line and ends on with `code`."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code


def fail(code: int, message: str) -> NoReturn:
    raise SweepError(code, message)


def parse_int(text: str, where: str, low: int, high: int) -> int:
    text = text.strip()
    if not re.fullmatch(r"[+-]?[0-9]+", text):
        fail(USAGE_EXIT, f"{where}: not a whole number: {text!r}")
    value = int(text)
    if not low <= value <= high:
        fail(USAGE_EXIT, f"{where}: {value} is outside {low}..{high}")
    return value


def temporary_name(path: PathLike) -> Path:
    """A name beside `path` that no other writer on any machine of the sweep uses; '.'-prefixed
    and ending in '.tmp-...', so that the merge and the tool's clean-up know it for what it is."""
    target = Path(path)
    return target.with_name(f".{target.name}.tmp-{socket.gethostname()}-{os.getpid()}")


def is_temporary_name(name: str) -> bool:
    return name.startswith(".") and ".tmp-" in name


def sync_directory(folder: Path) -> None:
    """The directory's entries on the disk: a rename survives a lost node."""
    try:
        handle = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        os.fsync(handle)
    except OSError:
        pass
    finally:
        os.close(handle)


def write_atomically(path: PathLike, content: Union[str, bytes]) -> None:
    """`content` in `path`, whole or not at all, on the disk before the name is taken. A disk
    that is full or failing is a SweepError naming the file (IO_EXIT)."""
    target = Path(path)
    temporary = temporary_name(target)
    data = content.encode("utf-8") if isinstance(content, str) else content
    try:
        with open(temporary, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, target)
        sync_directory(target.parent)
    except BaseException as e:
        try:
            os.remove(temporary)
        except OSError:
            pass
        if isinstance(e, OSError):
            fail(IO_EXIT, f"cannot write {target}: {e.strerror or e}")
        raise


def read_text(path: PathLike, limit: int = 64 << 20, regular: bool = False) -> str:
    """A file of the sweep as text. Raises OSError (a directory in its place, unreadable) and
    UnicodeDecodeError (a damaged byte) for the caller to say in its own words; a file larger
    than `limit` is an OSError too, never read whole. With `regular`, for the tool's own files,
    anything but a regular file (a FIFO that would wait for a writer, a device) is an OSError,
    said without waiting."""
    if not regular:
        with open(path, "rb") as f:
            data = f.read(limit + 1)
    else:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        with os.fdopen(fd, "rb") as f:
            if not stat.S_ISREG(os.fstat(fd).st_mode):
                raise OSError(errno.EINVAL, "not a regular file", str(path))
            data = f.read(limit + 1)
    if len(data) > limit:
        raise OSError(f"larger than {limit >> 20} MiB")
    return data.decode("utf-8")


def escaped(text: str) -> str:
    """`text` with control characters as \\xNN: one line on a terminal, whatever a file held."""
    return "".join(c if c.isprintable() else f"\\x{ord(c):02x}" if ord(c) < 256
                   else f"\\u{ord(c):04x}" for c in text)
