"""A sweep's directory as an RO-Crate (1.1) of the Process Run Crate profile: the sweep is a
CreateAction whose instruments are its programs (version, commit, the SHA-256 of the binary),
whose objects are its definition and points and whose results are the merged table and the run
files, every file with its SHA-256 and size. Written with the table, so that the two agree."""

from __future__ import annotations

import hashlib
import json
import os
import re
from pathlib import Path
from typing import Any

from .common import write_atomically
from .runs import Sweep, now

CRATE_FILE = "ro-crate-metadata.json"
CONTEXT = "https://w3id.org/ro/crate/1.1/context"
RO_CRATE_VERSION = "https://w3id.org/ro/crate/1.1"
PROFILE = "https://w3id.org/ro/wfrun/process/0.5"
FORMATS = {".csv": "text/csv", ".json": "application/json", ".dat": "text/plain",
           ".gz": "application/gzip"}


def file_entity(directory: Path, relative: str) -> dict[str, Any]:
    data = (directory / relative).read_bytes()
    entity: dict[str, Any] = {"@id": relative, "@type": "File", "name": relative,
                              "contentSize": str(len(data)),
                              "sha256": hashlib.sha256(data).hexdigest()}
    kind = FORMATS.get(Path(relative).suffix)
    if kind:
        entity["encodingFormat"] = kind
    return entity


def listed(directory: Path, place: str, pattern: str) -> list[str]:
    folder = directory / place
    try:
        names = sorted(os.listdir(folder))
    except (FileNotFoundError, NotADirectoryError):
        return []
    return [f"{place}/{n}" for n in names if re.fullmatch(pattern, n) and (folder / n).is_file()]


def write_crate(directory: Path, sweep: Sweep) -> Path:
    """DIR/ro-crate-metadata.json for the files of the sweep as they are now."""
    objects = ["sweep.json", "points.csv"] + listed(directory, "points", r"p[0-9]{4,}\.dat")
    results = (["sweep.csv"] if (directory / "sweep.csv").is_file() else []) + \
        listed(directory, "runs", r"p[0-9]{4,}-s[0-9]+\.csv") + \
        listed(directory, "stats", r"p[0-9]{4,}-s[0-9]+\.csv\.gz")
    files = [file_entity(directory, f) for f in objects + results
             if (directory / f).is_file()]
    programs = []
    for label, binary in sweep.definition.programs.items():
        version = sweep.versions.get(label, "")
        fields = dict(line.split(" ", 1) for line in version.splitlines()[1:] if " " in line)
        entity: dict[str, Any] = {
            "@id": f"#program-{label}", "@type": "SoftwareApplication",
            "name": sweep.kinds.get(label, label),
            "softwareVersion": (version.split() + ["", ""])[1],
            "url": Path(binary).as_uri(), "description": version.replace("\n", "; ")}
        if "commit" in fields:
            entity["identifier"] = f"commit {fields['commit']}"
        if "modified" in fields:
            entity["modified"] = fields["modified"]
        if label in sweep.binaries:
            entity["sha256"] = sweep.binaries[label]
        programs.append(entity)
    d = sweep.definition
    action: dict[str, Any] = {
        "@id": "#sweep", "@type": "CreateAction",
        "name": f"{d.design.kind} sweep of {len(d.points)} points, seeds "
                f"{d.seeds[0]}..{d.seeds[-1]}, {d.ticks} ticks",
        "description": " ".join(sweep.command),
        "startTime": sweep.created, "endTime": now(),
        "instrument": [{"@id": p["@id"]} for p in programs],
        "object": [{"@id": f} for f in objects if (directory / f).is_file()],
        "result": [{"@id": f} for f in results]}
    graph: list[dict[str, Any]] = [
        {"@id": CRATE_FILE, "@type": "CreativeWork", "conformsTo": {"@id": RO_CRATE_VERSION},
         "about": {"@id": "./"}},
        {"@id": "./", "@type": "Dataset", "name": f"Parameter sweep {directory.name}",
         "description": "Runs of the colony simulators made by tools/sweep",
         "datePublished": now(), "conformsTo": {"@id": PROFILE},
         "license": "see the project's LICENSE",
         "hasPart": [{"@id": f["@id"]} for f in files], "mentions": {"@id": "#sweep"}},
        {"@id": PROFILE, "@type": "CreativeWork", "name": "Process Run Crate",
         "version": "0.5"},
        action, *programs, *files]
    path = directory / CRATE_FILE
    write_atomically(path, json.dumps({"@context": CONTEXT, "@graph": graph}, indent=1) + "\n")
    return path
