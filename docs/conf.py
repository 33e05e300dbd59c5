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

extensions = ["myst_parser", "sphinx.ext.autodoc", "numpydoc"]
source_suffix = {".md": "markdown"}
master_doc = "index"
exclude_patterns = ["_build", "Thumbs.db", ".DS_Store"]
myst_heading_anchors = 3
myst_enable_extensions = ["colon_fence", "substitution"]
myst_substitutions = {"version": release}
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
autodoc_member_order = "bysource"
html_theme = "alabaster"
html_title = f"colony {release}"
html_static_path = []
# Flags are written as they are typed: "--seed", never an en dash.
smartquotes = False


# Docstrings in numpydoc form (a "Parameters" header underlined with dashes) go to numpydoc as
# they are. Plain ones are made safe for reStructuredText first: an indented block becomes a
# literal block, "name: text" lines a list, and markup characters are taken as text, so that a
# "2**64" or a "kill_marks_" never turns into a warning.
_section = re.compile(r"^\s*-{3,}\s*$")
_field = re.compile(r"^([A-Za-z_][\w, ]*): (.*)$")
_markup = re.compile(r"([*`|\\])")
_trailing_underscore = re.compile(r"(\w)_(?=\W|$)")


def _plain_to_rst(lines):
    paragraphs, current = [], []
    for line in lines + [""]:
        if line.strip():
            current.append(line)
        elif current:
            paragraphs.append(current)
            current = []
    out = []
    for para in paragraphs:
        if all(line.startswith((" ", "\t")) for line in para):
            out += ["::", ""] + para + [""]
            continue
        items = []
        for line in para:
            if line.startswith((" ", "\t")) and items:
                items[-1] += " " + line.strip()
            else:
                items.append(line.strip())
        items = [_trailing_underscore.sub(r"\1\\_", _markup.sub(r"\\\1", item)) for item in items]
        if len(items) > 1 and all(_field.match(item) for item in items):
            for item in items:
                name, text = _field.match(item).groups()
                out.append(f"- **{name}**: {text}")
        else:
            out.append(" ".join(items))
        out.append("")
    return out


def _process_docstring(app, what, name, obj, options, lines):
    if not any(_section.match(line) for line in lines):
        lines[:] = _plain_to_rst(list(lines))


def _skip_member(app, what, name, obj, skip, options):
    # The exceptions' exit_code is an int: its docstring would be int's.
    if name == "exit_code":
        return True
    return None


def setup(app):
    app.connect("autodoc-process-docstring", _process_docstring, priority=100)
    app.connect("autodoc-skip-member", _skip_member)
