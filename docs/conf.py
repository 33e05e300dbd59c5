# The documentation site: `sphinx-build -W -b html docs build/docs`, after the release build
# (the Python API page documents the module it made).
import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(here)

# One version for everything: the CMake project's.
with open(os.path.join(top, "CMakeLists.txt"), encoding="utf-8") as f:
    release = re.search(r"project\(colony VERSION ([0-9.]+)", f.read()).group(1)
version = release

# The module the API page documents: COLONYSIM_PATH names its directory, else the release build's.
module_dir = os.environ.get("COLONYSIM_PATH", os.path.join(top, "build", "release", "python"))
sys.path.insert(0, module_dir)

project = "colony"
author = "The colony developers"
copyright = "the colony developers; GPL-2.0-or-later"

extensions = ["myst_parser", "sphinx.ext.autodoc", "numpydoc", "sphinx.ext.doctest"]
source_suffix = {".md": "markdown"}
master_doc = "index"
exclude_patterns = ["_build", "Thumbs.db", ".DS_Store"]
myst_heading_anchors = 3
myst_enable_extensions = ["colon_fence"]
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
autodoc_member_order = "bysource"
html_theme = "alabaster"
html_title = f"colony {release}"
html_static_path = []
