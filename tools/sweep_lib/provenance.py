"""Where every file the tools write came from: the tool and its version, the command, the time,
the seeds of the design and of the resampling, the programs and the SHA-256 of their binaries.
As '#' lines at the head of a table and as text chunks of a picture, under the same keys."""

from __future__ import annotations

import functools
import re
import shlex
import subprocess
import sys
from pathlib import Path
from typing import TYPE_CHECKING, Optional, Sequence

from .common import escaped

if TYPE_CHECKING:
    from .runs import Sweep

ROOT = Path(__file__).resolve().parent.parent.parent
Notes = list[tuple[str, str]]


@functools.lru_cache(maxsize=None)
def tool_version() -> str:
    """The project's version, the commit of the tools' tree and whether it had changes there:
    "1.0.0 commit 5179c9a... modified no"."""
    version = "unknown"
    try:
        text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8", errors="replace")
        match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text)
        if match:
            version = match.group(1)
    except OSError:
        pass
    commit, modified = "unknown", "unknown"
    try:
        said = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "HEAD"],
                              capture_output=True, text=True, timeout=10)
        if said.returncode == 0 and re.fullmatch(r"[0-9a-f]{40}", said.stdout.strip()):
            commit = said.stdout.strip()
            changes = subprocess.run(["git", "-C", str(ROOT), "status", "--porcelain", "--",
                                      "tools"], capture_output=True, text=True, timeout=10)
            if changes.returncode == 0:
                modified = "yes" if changes.stdout.strip() else "no"
    except (OSError, subprocess.SubprocessError):
        pass
    return f"{version} commit {commit} modified {modified}"


def command_line(tool: str, argv: Sequence[str]) -> str:
    return escaped(" ".join(shlex.quote(a) for a in [tool, *argv]))


def notes(tool: str, argv: Sequence[str], sweep: Optional["Sweep"] = None,
          **more: object) -> Notes:
    """The notes of one file: tool, version, command, time, then the sweep's design seed and
    programs, then `more` (bootstrap_seed=..., source=...), in that order."""
    from .runs import now
    out: Notes = [("tool", tool), ("tool_version", tool_version()),
                  ("command", command_line(tool, argv)), ("written", now())]
    if sweep is not None:
        out += sweep_notes(sweep)
    out += [(k, escaped(str(v))) for k, v in more.items() if v is not None]
    return out


def sweep_notes(sweep: "Sweep") -> Notes:
    d = sweep.definition
    out: Notes = [("design", d.design.kind)]
    if d.design.seed is not None:
        out.append(("design_seed", str(d.design.seed)))
    out.append(("seeds", f"{d.seeds[0]}..{d.seeds[-1]}"))
    for label, path in d.programs.items():
        version = sweep.versions.get(label, "").splitlines()
        out.append(("program", f"{label} {path}"))
        out.append(("program_version", escaped(" / ".join(version))))
        if label in sweep.binaries:
            out.append(("program_sha256", sweep.binaries[label]))
    return out


def lines(items: Notes) -> list[str]:
    return [f"# {k} {v}" for k, v in items]


def table_head(directory: Path, sweep: "Sweep", tool_command: str) -> list[str]:
    """The '#' lines of sweep.csv: the sweep's own command and the merge that wrote it."""
    head = notes("tools/sweep", [tool_command, str(directory)], sweep,
                 sweep_command=" ".join(shlex.quote(a) for a in sweep.command),
                 sweep_created=sweep.created)
    return lines(head)


def say(message: str) -> None:
    print(f"sweep: {message}", file=sys.stderr)


def stamp(tool: str, argv: Sequence[str], picture: Optional[Path], data: Optional[Path],
          inputs: Sequence[Path] = ()) -> None:
    """For a tool that drew `picture` (and wrote `data`) itself: the notes, with each input's
    SHA-256, into the picture's text chunks and at the head of the data, in place."""
    from .definition import file_sha256
    from .plots import with_notes
    items = notes(tool, argv)
    for path in inputs:
        try:
            items.append(("input", f"{escaped(str(path))} sha256 {file_sha256(path)}"))
        except OSError:
            items.append(("input", f"{escaped(str(path))} unreadable"))
    if picture is not None:
        picture.write_bytes(with_notes(picture.read_bytes(), items,
                                       picture.suffix.lower() == ".svg"))
    if data is not None:
        data.write_text("\n".join(lines(items)) + "\n" + data.read_text(encoding="utf-8"),
                        encoding="utf-8")


def stamp_main(args: Sequence[str]) -> int:
    """stamp(...) from the command line: TOOL PICTURE DATA INPUT... -- ARGV... (DATA may be
    empty)."""
    at = list(args).index("--")
    tool, picture, data, *inputs = args[:at]
    stamp(tool, args[at + 1:], Path(picture) if picture else None,
          Path(data) if data else None, [Path(p) for p in inputs])
    return 0
