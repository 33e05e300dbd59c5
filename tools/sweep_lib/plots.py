"""Pictures of the analysis with gnuplot (Debian's gnuplot-nox): the indices or effects as bars,
a sweep's output over two axes as a heatmap, indices over time or over growing designs, a
mu*-sigma plane. PNG, or SVG when the file's name ends in .svg; written whole or not at all,
with the provenance notes as PNG text chunks or SVG metadata."""

from __future__ import annotations

import math
import os
import shutil
import struct
import subprocess
import tempfile
import zlib
from pathlib import Path
from typing import Optional, Sequence
from xml.sax.saxutils import escape

from .common import (FAILED_EXIT, UNAVAILABLE_EXIT, USAGE_EXIT, fail, temporary_name,
                     write_atomically)

Notes = list[tuple[str, str]]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def terminal(path: str, width: int, height: int) -> str:
    lower = path.lower()
    if lower.endswith(".svg"):
        return f"set terminal svg size {width},{height} dynamic background rgb 'white' " \
               "font 'DejaVu Sans,12'"
    if lower.endswith(".png"):
        return f"set terminal pngcairo size {width},{height} font 'DejaVu Sans,11'"
    fail(USAGE_EXIT, f"--plot {path}: a .png or .svg file")


def quote(text: object) -> str:
    """A gnuplot string taken as it is (file names)."""
    return "'" + str(text).replace("'", "''") + "'"


def gnuplot_text(text: object) -> str:
    """A gnuplot string of lines (titles)."""
    escaped = str(text).replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return '"' + escaped + '"'


def png_chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def with_notes(picture: bytes, notes: Notes, svg: bool) -> bytes:
    """The picture with `notes` in it: tEXt chunks after a PNG's header (Latin-1 keywords and
    text, as the format has them), or a <metadata> element at the head of an SVG."""
    if not notes:
        return picture
    if svg:
        text = picture.decode("utf-8")
        at = text.find(">", text.find("<svg")) + 1
        if at <= 0:
            return picture
        lines = "".join(f"\n  <note key=\"{escape(k)}\">{escape(v)}</note>" for k, v in notes)
        return (text[:at] + f"\n<metadata>{lines}\n</metadata>" + text[at:]).encode("utf-8")
    if not picture.startswith(PNG_SIGNATURE):
        return picture
    header_end = 8 + 4 + 4 + 13 + 4  # the signature, then IHDR
    chunks = b"".join(png_chunk(b"tEXt", k.encode("latin-1", "replace")[:79] + b"\0" +
                                v.encode("latin-1", "replace")) for k, v in notes)
    return picture[:header_end] + chunks + picture[header_end:]


def draw(path: str, script: str, data_lines: Sequence[str], width: int, height: int,
         notes: Optional[Notes] = None) -> None:
    """Runs gnuplot's `script` (DATA is the data file) into `path`, with `notes` in it."""
    if shutil.which("gnuplot") is None:
        fail(UNAVAILABLE_EXIT, "gnuplot is not installed (tools/setup.sh installs gnuplot-nox)")
    term = terminal(path, width, height)
    target = Path(path).absolute()
    if not target.parent.is_dir():
        fail(USAGE_EXIT, f"--plot {path}: no directory {target.parent}")
    temporary = temporary_name(target)
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "data.csv")
        with open(data, "w", encoding="utf-8") as f:
            f.write("\n".join(data_lines) + "\n")
        program = (f"{term}\nset output {quote(temporary)}\nDATA = {quote(data)}\n"
                   "set datafile separator comma\n" + script + "\nunset output\n")
        said = subprocess.run(["gnuplot"], input=program, capture_output=True, text=True)
    if said.returncode != 0 or not temporary.exists() or not temporary.stat().st_size:
        if temporary.exists():
            temporary.unlink()
        last = (said.stderr.strip().splitlines() or ["no picture"])[-1]
        fail(FAILED_EXIT, f"gnuplot failed: {last}")
    picture = temporary.read_bytes()
    temporary.unlink()
    write_atomically(target, with_notes(picture, notes or [], path.lower().endswith(".svg")))


def bars(path: str, kind: str, output: str, names: Sequence[str],
         rows: Sequence[Sequence[float]], note: str, notes: Optional[Notes] = None) -> None:
    """Sobol rows (S1, low, high, ST, low, high) or Morris rows (mu_star, mu, sigma, ...)."""
    lines = [",".join([n] + [f"{v:.6g}" for v in r]) for n, r in zip(names, rows)]
    if kind == "sobol":
        plot = ("set style histogram errorbars gap 2 lw 1.2\n"
                "set ylabel 'share of the variance'\n"
                "plot DATA using 2:3:4:xtic(1) title 'first order S1' lc rgb '#4477AA', \\\n"
                "     '' using 5:6:7 title 'total ST' lc rgb '#EE6677'")
        title = f"Sobol indices of {output} (bars: 95 % intervals)"
    else:
        plot = ("set style histogram clustered gap 2\n"
                f"set ylabel {quote(f'elementary effect ({output} per whole range)')} "
                "noenhanced\n"
                "plot DATA using 2:xtic(1) title 'mu* (mean |effect|)' lc rgb '#4477AA', \\\n"
                "     '' using 4 title 'sigma (spread of the effects)' lc rgb '#CCBB44'")
        title = f"Morris screening of {output}"
    script = (f"set title {gnuplot_text(title + chr(10) + note)} noenhanced\n"
              "set style data histograms\nset style fill solid 0.85 border -1\n"
              "set key top right noenhanced\nset grid ytics\nset xtics rotate by -35 noenhanced\n"
              "set yrange [*<0:*]\nset xzeroaxis lt -1\n" + plot)
    draw(path, script, lines, 1100, 650, notes)


Cells = dict[tuple[int, int], tuple[Optional[float], int]]


def heatmap(path: str, output: str, x_name: str, x_labels: Sequence[str], y_name: str,
            y_labels: Sequence[str], cells: Cells, note: str,
            notes: Optional[Notes] = None) -> None:
    """cells: (i, j) -> (median or None, runs) over the labels' indices. Every cell of the
    matrix is drawn; one without a value (no run, or only dropped outputs) is left white."""
    values = [m for m, _ in cells.values() if m is not None]
    low, high = (min(values), max(values)) if values else (0.0, 1.0)
    middle = (low + high) / 2
    lines = []
    for j in range(len(y_labels)):
        for i in range(len(x_labels)):
            median, count = cells.get((i, j), (None, 0))
            text = "" if median is None else f"{median:.6g}"
            # Dark text on the light half of the palette, light text on the dark half.
            colour = 0x000000 if median is None or median >= middle else 0xFFFFFF
            shown = "NaN" if median is None or not math.isfinite(median) else repr(median)
            lines.append(f"{i},{j},{shown},{text},n={count},{colour}")
    xtics = ", ".join(f"{quote(label)} {i}" for i, label in enumerate(x_labels))
    ytics = ", ".join(f"{quote(label)} {i}" for i, label in enumerate(y_labels))
    small = len(x_labels) * len(y_labels) > 144
    script = (
        f"set title {gnuplot_text(f'{output}: median over the runs of each cell' + chr(10) + note)}"
        " noenhanced\n"
        f"set xlabel {quote(x_name)} noenhanced\nset ylabel {quote(y_name)} noenhanced\n"
        f"set cblabel {quote(output)} noenhanced\n"
        f"set xtics ({xtics}) noenhanced rotate by -35\nset ytics ({ytics}) noenhanced\n"
        f"set xrange [-0.5:{len(x_labels) - 0.5}]\nset yrange [-0.5:{len(y_labels) - 0.5}]\n"
        "set palette defined (0 '#20124D', 0.5 '#3E8E9E', 1 '#F4E76E')\n"
        "set object 1 rectangle from graph 0,0 to graph 1,1 behind fillcolor rgb 'white' "
        "fillstyle solid noborder\n"
        + (f"set cbrange [{low}:{high if high > low else low + 1}]\n")
        + "plot DATA using 1:2:3 with image pixels notitle"
        + ("" if small else ", \\\n  '' using 1:2:4:6 with labels tc rgb variable offset 0,0.4 "
           "notitle, \\\n  '' using 1:2:5:6 with labels tc rgb variable offset 0,-0.6 "
           "font ',9' notitle"))
    draw(path, script, lines, max(700, 90 * len(x_labels) + 250),
         max(500, 60 * len(y_labels) + 200), notes)


def lines_over(path: str, title: str, x_label: str, y_label: str,
               series: dict[str, list[tuple[float, float, float, float]]], note: str,
               notes: Optional[Notes] = None, log_x: bool = False) -> None:
    """One line per name over x, with a band: series[name] = [(x, value, low, high), ...]."""
    data: list[str] = []
    plots: list[str] = []
    colours = ["#4477AA", "#EE6677", "#228833", "#CCBB44", "#66CCEE", "#AA3377", "#BBBBBB",
               "#000000", "#EE7733", "#0077BB", "#009988"]
    for index, (name, points) in enumerate(series.items()):
        colour = colours[index % len(colours)]
        data += [f"{index},{x!r},{v!r},{lo!r},{hi!r}" for x, v, lo, hi in points]
        where = f"(column(1) == {index} ? column(2) : NaN)"
        plots.append(f"DATA using {where}:4:5 with filledcurves fc rgb '{colour}' "
                     "fs transparent solid 0.18 noborder notitle")
        plots.append(f"DATA using {where}:3 with lines lw 2 lc rgb '{colour}' "
                     f"title {quote(name)}")
    script = (f"set title {gnuplot_text(title + chr(10) + note)} noenhanced\n"
              f"set xlabel {quote(x_label)} noenhanced\nset ylabel {quote(y_label)} noenhanced\n"
              "set key outside right noenhanced\nset grid\n"
              + ("set logscale x 2\n" if log_x else "")
              + "plot " + ", \\\n  ".join(plots))
    draw(path, script, data, 1200, 650, notes)


def mu_sigma(path: str, output: str, names: Sequence[str], mu_star: Sequence[float],
             sigma: Sequence[float], low: Sequence[float], high: Sequence[float], note: str,
             notes: Optional[Notes] = None) -> None:
    """Morris's plane: each parameter at (mu*, sigma), with mu*'s interval across."""
    data = [f"{mu!r},{s!r},{lo!r},{hi!r},{n}" for n, mu, s, lo, hi in
            zip(names, mu_star, sigma, low, high)]
    script = (f"set title {gnuplot_text(f'Morris screening of {output}' + chr(10) + note)} "
              "noenhanced\n"
              f"set xlabel {quote(f'mu* ({output} per whole range)')} noenhanced\n"
              "set ylabel 'sigma' noenhanced\nset grid\nset key off\n"
              "set xrange [0:*]\nset yrange [0:*]\n"
              "plot DATA using 1:2:3:4 with xerrorbars pt 7 ps 1.2 lc rgb '#4477AA', \\\n"
              "  '' using 1:2:5 with labels offset 1,0.7 left noenhanced")
    draw(path, script, data, 900, 700, notes)


def prcc_bars(path: str, output: str, names: Sequence[str], rows: Sequence[Sequence[float]],
              note: str, notes: Optional[Notes] = None) -> None:
    """Partial rank correlations (PRCC, low, high, p) as bars with their intervals."""
    lines = [",".join([n] + [f"{v:.6g}" for v in r]) for n, r in zip(names, rows)]
    title = f"Partial rank correlations with {output}" + chr(10) + note
    script = (f"set title {gnuplot_text(title)} noenhanced\n"
              "set style data histograms\nset style histogram errorbars gap 2 lw 1.2\n"
              "set style fill solid 0.85 border -1\nset key off\nset grid ytics\n"
              "set xtics rotate by -35 noenhanced\nset yrange [-1:1]\nset xzeroaxis lt -1\n"
              "set ylabel 'PRCC (bars: 95 % intervals)'\n"
              "plot DATA using 2:3:4:xtic(1) lc rgb '#4477AA'")
    draw(path, script, lines, 1100, 650, notes)
