"""What an editor and help() show: every public name documented from its call on, and the
type stubs naming exactly what the module has."""

import ast
import importlib.util
import inspect
import os
import pathlib
import pydoc
import subprocess
import sys

import numpy as np
import numpydoc.docscrape
import pytest

import colonysim
from conftest import TOP

STUBS = pathlib.Path(os.environ.get("COLONYSIM_STUBS", TOP / "python" / "colonysim.pyi"))
CLASSES = ("Simulation", "Forage")
FUNCTIONS = ("above", "below")


def public(names):
    return {n for n in names if not n.startswith("_")}


def stub_names():
    tree = ast.parse(STUBS.read_text())
    top, members = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    return public(top), {k: public(v) for k, v in members.items()}


def test_the_stubs_name_what_the_module_has():
    top, members = stub_names()
    assert top == public(dir(colonysim)) - {"annotations"}
    for name in CLASSES:
        assert members[name] == public(vars(getattr(colonysim, name))), name


def calls():
    """(name, callable) of every public call of the module's own classes and functions."""
    found = [(name, getattr(colonysim, name)) for name in FUNCTIONS]
    for name in CLASSES:
        cls = getattr(colonysim, name)
        found.append((name, cls))
        found += [(f"{name}.{m}", getattr(cls, m)) for m in sorted(public(vars(cls)))
                  if not isinstance(getattr(cls, m), property)]
    return found


def test_every_call_has_a_signature_and_its_parameters_documented():
    for name, call in calls():
        signature = inspect.signature(call)
        names = [p for p in signature.parameters if p != "self"]
        doc = numpydoc.docscrape.FunctionDoc(call) if not isinstance(call, type) else \
            numpydoc.docscrape.ClassDoc(call)
        assert doc["Summary"], name
        documented = [n.strip() for p in doc["Parameters"] for n in p.name.split(",")]
        assert [n.lstrip("*") for n in documented] == names, name
    for error in (colonysim.HeapOverflow, colonysim.CheckpointError):
        assert error.__doc__ and isinstance(error.exit_code, int)
    text = pydoc.render_doc(colonysim.Simulation, renderer=pydoc.plaintext)
    assert "step(self, /, n=1, callback=None, every=1)" in text and "heap_kib" in text


def test_signatures_name_the_defaults():
    assert str(inspect.signature(colonysim.Simulation)) == \
        "(program='colony', seed=None, params=None, heap_kib=None, record='auto')"
    assert str(inspect.signature(colonysim.Simulation(seed=1).step)) == \
        "(n=1, callback=None, every=1)"
    assert str(inspect.signature(colonysim.Forage)) == "(population, seed=None, heap_kib=None)"
    assert str(inspect.signature(colonysim.ensemble)) == \
        "(seeds, ticks, program='colony', params=None, heap_kib=None, jobs=None, stats=False)"
    assert list(inspect.signature(colonysim.scan).parameters) == \
        ["points", "seeds", "ticks", "program", "heap_kib", "jobs", "stats"]


@pytest.mark.skipif(importlib.util.find_spec("mypy") is None, reason="mypy is not installed")
def test_the_stubs_pass_mypy_stubtest(tmp_path):
    config = tmp_path / "mypy.ini"
    config.write_text("[mypy]\nignore_missing_imports = True\n")
    built = pathlib.Path(colonysim.__file__).parent
    assert (built / "colonysim.pyi").read_text() == STUBS.read_text(), "the build's stubs are old"
    done = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "--mypy-config-file", str(config),
         "--allowlist", str(STUBS.parent / "stubtest_allowlist.txt"), "colonysim"],
        capture_output=True, text=True, cwd=tmp_path,
        env={**os.environ, "MYPYPATH": str(built)}, timeout=240)
    assert done.returncode == 0, done.stdout + done.stderr


def test_the_palette():
    assert colonysim.PALETTE.shape == (16, 3) and colonysim.PALETTE.dtype == np.uint8
    assert colonysim.PALETTE[15].tolist() == [255, 255, 255]
    assert colonysim.PALETTE[6].tolist() == [170, 85, 0]
    assert not colonysim.PALETTE.flags.writeable
