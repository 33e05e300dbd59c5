"""A calibration's directory: the tool's own files in it, which it alone removes, and one tool at
a time there."""

from __future__ import annotations

import fcntl
import json
import os
import shutil
from pathlib import Path
from typing import Any, Dict, Optional, Tuple

from .errors import usage_error

SIGNATURE = "tools/sweep calibrate"
FORMAT = 1
# What the tool writes in a calibration's directory: only these are removed by --fresh.
OWN_FILES = ("calibration.json", "target.csv", "calibration.csv", "front.csv", "posterior.csv",
             "patterns.csv", "summary.txt", "jobs.list", "front.png", "series.png",
             "posterior.png", "hits.png")
OWN_FOLDERS = ("rounds", "runs", "logs", "work", "slurm")


def directory_state(directory: Path) -> Tuple[str, Optional[Dict[str, Any]]]:
    """('new', None), or ('ours', calibration.json); refuses a directory of anything else."""
    if not directory.exists():
        return "new", None
    if not directory.is_dir():
        raise usage_error(f"{directory}: not a directory")
    entries = [e for e in os.listdir(directory) if e != ".lock"]
    if not entries:
        return "new", None
    path = directory / "calibration.json"
    try:
        stored = json.loads(path.read_text(encoding="utf-8"))
    except FileNotFoundError:
        raise usage_error(f"{directory}: not empty and not a calibration's directory") from None
    except (OSError, ValueError) as e:
        raise usage_error(f"{path}: not the tool's calibration.json ({e}); nothing in "
                          f"{directory} is touched") from None
    if not isinstance(stored, dict) or stored.get("made_by") != SIGNATURE:
        raise usage_error(f"{path} was not written by {SIGNATURE}: nothing in {directory} is "
                          "touched")
    if stored.get("format") != FORMAT:
        raise usage_error(f"{path}: format {stored.get('format')!r}, this tool reads {FORMAT}")
    return "ours", stored


def remove_own(directory: Path) -> None:
    for name in OWN_FILES:
        (directory / name).unlink(missing_ok=True)
    for name in OWN_FOLDERS:
        if (directory / name).is_dir():
            shutil.rmtree(directory / name)


class Lock:
    """One tool at a time in a calibration's directory."""

    def __init__(self, directory: Path) -> None:
        self.file = open(directory / ".lock", "a+", encoding="utf-8")
        try:
            fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self.file.close()
            raise usage_error(f"{directory}: another calibration is running in it") from None

    def __enter__(self) -> "Lock":
        return self

    def __exit__(self, *exception: object) -> None:
        self.file.close()


def remove_temporary(directory: Path) -> None:
    """What writers cut off left under their temporary names (no other tool is in the directory
    now)."""
    for folder in [directory, directory / "rounds", *sorted((directory / "runs").glob("r*"))]:
        if folder.is_dir():
            for path in folder.glob(".*.tmp*"):
                path.unlink(missing_ok=True)
