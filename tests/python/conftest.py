"""What the module's tests share: the programs of the same build, their output files read
back, and checkpoint files taken apart and put together again."""

import atexit
import csv
import io
import os
import pathlib
import shutil
import struct
import subprocess
import tempfile
import zlib

import numpy as np
import pandas as pd
import pytest

TOP = pathlib.Path(__file__).resolve().parents[2]
BIN = pathlib.Path(os.environ.get("COLONYSIM_BIN", TOP / "build" / "release" / "bin"))


# Where the programs run: the colony writes its trace file where it is started.
WORK = tempfile.mkdtemp(prefix="colonysim-tests-")
atexit.register(shutil.rmtree, WORK, ignore_errors=True)


def run_program(name, *args, stdin=b"", check=True):
    """Runs a program of the build headless; its CompletedProcess (text output)."""
    done = subprocess.run([str(BIN / name), "--headless", *map(str, args)], input=stdin,
                          capture_output=True, timeout=240, cwd=WORK)
    done.stdout, done.stderr = done.stdout.decode(), done.stderr.decode()
    if check and done.returncode != 0:
        raise AssertionError(f"{name} {args} exited {done.returncode}: {done.stderr}")
    return done


def refusal(done):
    """The one line a program ended with, without the program's name before it."""
    line = done.stderr.splitlines()[0]
    return line.split(": ", 1)[1]


def read_stats(path):
    """A --stats file as (the rows as Simulation.stats gives them: indexed by tick, low_memory a
    bool; {key: value} of its "#" lines)."""
    text = pathlib.Path(path).read_text()
    notes = {}
    for line in text.splitlines():
        if line.startswith("# "):
            key, _, value = line[2:].partition(" ")
            notes[key] = value
    rows = pd.read_csv(io.StringIO(text), comment="#").astype({"low_memory": bool})
    return rows.set_index("tick"), notes


def attrs_of(notes):
    """What DataFrame.attrs holds for the "#" lines of a statistics file."""
    program, version = notes["program"].split(" ")
    attrs = {"program": program, "version": version, "seed": int(notes["seed"]),
             "parameters": {k: int(v) for k, v in
                            (p.split("=") for p in notes["parameters"].split(" "))},
             "heap_kib": int(notes["heap_kib"])}
    if "resumed_from" in notes:
        attrs["resumed_from"] = notes["resumed_from"]
        attrs["resumed_tick"] = int(notes["resumed_tick"])
    return attrs


def summary_rows(text):
    """CSV summary rows as dicts, as Simulation.summary gives them (None where empty): without
    how the program's run ended and its wall time, which a run in the module has not."""
    return [{k: (int(v) if v != "" else None) for k, v in row.items() if k not in RUN_COLUMNS}
            for row in csv.DictReader(io.StringIO(text))]


# The summary columns that say how a program's run ended (and an ensemble's runs): its end and
# its wall time, which differs from run to run.
RUN_COLUMNS = ("end", "wall_s")


def read_png_indices(path):
    """The palette indices of a picture the programs wrote, through matplotlib's reader (which
    gives colours) and the module's palette."""
    import matplotlib.image
    import colonysim
    rgb = np.rint(matplotlib.image.imread(path)[:, :, :3] * 255).astype(np.uint8)
    codes = (rgb.astype(np.uint32) @ np.array([65536, 256, 1], np.uint32))
    palette_codes = colonysim.PALETTE.astype(np.uint32) @ np.array([65536, 256, 1], np.uint32)
    lookup = {int(c): i for i, c in enumerate(palette_codes)}
    assert set(np.unique(codes).tolist()) <= set(lookup), "a colour outside the palette"
    return np.vectorize(lookup.__getitem__, otypes=[np.uint8])(codes)


def decode_checkpoint(data):
    """A checkpoint file's fields: (program, version, state)."""
    assert data[:8] == b"COLONYCK"
    at = 12
    fields = []
    for _ in range(2):
        (n,) = struct.unpack_from("<I", data, at)
        fields.append(data[at + 4:at + 4 + n].decode())
        at += 4 + n
    size, stream = struct.unpack_from("<QQ", data, at)
    state = zlib.decompress(data[at + 16:at + 16 + stream])
    assert len(state) == size
    return fields[0], fields[1], state


def encode_checkpoint(program, version, state):
    """A checkpoint file of `state`, valid in every field the file itself checks."""
    head = b"COLONYCK" + struct.pack("<I", 1)
    for text in (program, version):
        head += struct.pack("<I", len(text)) + text.encode()
    stream = zlib.compress(state)
    body = head + struct.pack("<QQ", len(state), len(stream)) + stream
    return body + struct.pack("<I", zlib.crc32(body))


@pytest.fixture
def params_file(tmp_path):
    """Writes the values of a parameter dict or list as a --params file; its path."""
    import colonysim

    def write(params):
        values = list(params) if not isinstance(params, dict) else \
            [params.get(k, v) for k, v in colonysim.Simulation().params.items()]
        path = tmp_path / "params.dat"
        path.write_text(" ".join(map(str, values)) + "\n")
        return path
    return write
