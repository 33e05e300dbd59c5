#!/usr/bin/python3
"""Runs a notebook from top to bottom in a fresh kernel (nbclient), as a reader would: fails
on the first cell that raises. The notebook must be kept without outputs, so that its diffs
are its sources; every plot cell must draw its figure.

    run_notebook.py NOTEBOOK [EXECUTED]   (EXECUTED: where to write it with its outputs)
"""

import os
import sys

import nbclient
import nbformat


def main(path, executed=None):
    notebook = nbformat.read(path, as_version=4)
    code = [c for c in notebook.cells if c.cell_type == "code"]
    kept = [i for i, c in enumerate(code) if c.outputs or c.execution_count is not None]
    if kept:
        sys.exit(f"{path}: code cells {kept} keep outputs; strip them before committing")
    # The kernel draws inline as a reader's does, whatever backend the tests use; its debugger
    # need not warn about frozen modules.
    os.environ.pop("MPLBACKEND", None)
    os.environ.setdefault("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3").execute()
    drawn = [i for i, c in enumerate(code) if "plt." in c.source and "subplots" in c.source
             and not any("image/png" in o.get("data", {}) for o in c.outputs)]
    if drawn:
        sys.exit(f"{path}: code cells {drawn} drew no figure")
    if executed:
        nbformat.write(notebook, executed)
    print(f"{path}: {len(code)} code cells ran")


if __name__ == "__main__":
    main(*sys.argv[1:])
