"""What an editor and help() show: every public name documented from its call on, and the
type stubs naming exactly what the module has."""

import ast
import os
import pathlib

import numpy as np
import pydoc

import colonysim
from conftest import TOP

STUBS = pathlib.Path(os.environ.get("COLONYSIM_STUBS", TOP / "python" / "colonysim.pyi"))
CLASSES = ("Simulation", "Forage")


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


def test_every_call_is_documented_from_its_signature():
    calls = [("ensemble", colonysim.ensemble)]
    for name in CLASSES:
        cls = getattr(colonysim, name)
        calls.append((name, cls))
        calls += [(m, getattr(cls, m)) for m in public(vars(cls))]
    for name, call in calls:
        doc = call.__doc__ or ""
        assert len(doc) > 20, name
        if callable(call) and not isinstance(call, property):
            assert doc.startswith(name + "("), f"{name}: {doc[:40]!r}"
    for error in (colonysim.HeapOverflow, colonysim.CheckpointError):
        assert error.__doc__ and isinstance(error.exit_code, int)
    text = pydoc.render_doc(colonysim.Simulation, renderer=pydoc.plaintext)
    assert "step(n=1)" in text and "heap_kib" in text


def test_the_palette():
    assert colonysim.PALETTE.shape == (16, 3) and colonysim.PALETTE.dtype == np.uint8
    assert colonysim.PALETTE[15].tolist() == [255, 255, 255]
    assert colonysim.PALETTE[6].tolist() == [170, 85, 0]
    assert not colonysim.PALETTE.flags.writeable
