"""Pictures of the analysis with gnuplot (Debian's gnuplot-nox): the indices or effects as bars,
a sweep's output over two axes as a heatmap. PNG, or SVG when the file's name ends in .svg;
written whole or not at all."""

import os
import shutil
import subprocess
import tempfile

from .common import Fail, FAILED_EXIT, UNAVAILABLE_EXIT, USAGE_EXIT, TemporaryName


def Terminal(path, width, height):
    lower = path.lower()
    if lower.endswith(".svg"):
        return f"set terminal svg size {width},{height} dynamic background rgb 'white' " \
               "font 'DejaVu Sans,12'"
    if lower.endswith(".png"):
        return f"set terminal pngcairo size {width},{height} font 'DejaVu Sans,11'"
    Fail(USAGE_EXIT, f"--plot {path}: a .png or .svg file")


def Quote(text):
    """A gnuplot string taken as it is (file names)."""
    return "'" + str(text).replace("'", "''") + "'"


def Text(text):
    """A gnuplot string of lines (titles)."""
    escaped = str(text).replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return '"' + escaped + '"'


def Draw(path, script, data_lines, width, height):
    """Runs gnuplot's `script` (DATA is the data file, OUT the picture) into `path`."""
    if shutil.which("gnuplot") is None:
        Fail(UNAVAILABLE_EXIT, "gnuplot is not installed (tools/setup.sh installs gnuplot-nox)")
    terminal = Terminal(path, width, height)
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        Fail(USAGE_EXIT, f"--plot {path}: no directory {folder}")
    temporary = TemporaryName(os.path.abspath(path))
    with tempfile.TemporaryDirectory() as scratch:
        data = os.path.join(scratch, "data.csv")
        with open(data, "w", encoding="utf-8") as f:
            f.write("\n".join(data_lines) + "\n")
        program = (f"{terminal}\nset output {Quote(temporary)}\nDATA = {Quote(data)}\n"
                   "set datafile separator comma\n" + script + "\nunset output\n")
        said = subprocess.run(["gnuplot"], input=program, capture_output=True, text=True)
    if said.returncode != 0 or not os.path.exists(temporary) or not os.path.getsize(temporary):
        if os.path.exists(temporary):
            os.remove(temporary)
        last = (said.stderr.strip().splitlines() or ["no picture"])[-1]
        Fail(FAILED_EXIT, f"gnuplot failed: {last}")
    os.replace(temporary, path)


def Bars(path, kind, output, names, rows, note):
    """Sobol rows (S1, low, high, ST, low, high) or Morris rows (mu_star, mu, sigma)."""
    if kind == "sobol":
        lines = [",".join([n] + [f"{v:.6g}" for v in r]) for n, r in zip(names, rows)]
        plot = ("set style histogram errorbars gap 2 lw 1.2\n"
                "set ylabel 'share of the variance'\n"
                "plot DATA using 2:3:4:xtic(1) title 'first order S1' lc rgb '#4477AA', \\\n"
                "     '' using 5:6:7 title 'total ST' lc rgb '#EE6677'")
        title = f"Sobol indices of {output} (bars: 95 % intervals)"
    else:
        lines = [",".join([n] + [f"{v:.6g}" for v in r]) for n, r in zip(names, rows)]
        plot = ("set style histogram clustered gap 2\n"
                f"set ylabel {Quote(f'elementary effect ({output} per whole range)')} "
                "noenhanced\n"
                "plot DATA using 2:xtic(1) title 'mu* (mean |effect|)' lc rgb '#4477AA', \\\n"
                "     '' using 4 title 'sigma (spread of the effects)' lc rgb '#CCBB44'")
        title = f"Morris screening of {output}"
    script = (f"set title {Text(title + chr(10) + note)} noenhanced\n"
              "set style data histograms\nset style fill solid 0.85 border -1\n"
              "set key top right noenhanced\nset grid ytics\nset xtics rotate by -35 noenhanced\n"
              "set yrange [*<0:*]\nset xzeroaxis lt -1\n" + plot)
    Draw(path, script, lines, 1100, 650)


def Heatmap(path, output, x_name, x_labels, y_name, y_labels, cells, note):
    """cells: (i, j) -> (median or None, runs) over the labels' indices."""
    values = [m for m, _ in cells.values() if m is not None]
    low, high = (min(values), max(values)) if values else (0, 1)
    middle = (low + high) / 2
    lines = []
    for (i, j), (median, count) in sorted(cells.items()):
        text = "" if median is None else f"{median:.6g}"
        # Dark text on the light half of the palette, light text on the dark half.
        colour = 0x000000 if median is None or median >= middle else 0xFFFFFF
        lines.append(f"{i},{j},{'NaN' if median is None else median},{text},n={count},{colour}")
    xtics = ", ".join(f"{Quote(l)} {i}" for i, l in enumerate(x_labels))
    ytics = ", ".join(f"{Quote(l)} {i}" for i, l in enumerate(y_labels))
    small = len(x_labels) * len(y_labels) > 144
    script = (
        f"set title {Text(f'{output}: median over the runs of each cell' + chr(10) + note)} "
        "noenhanced\n"
        f"set xlabel {Quote(x_name)} noenhanced\nset ylabel {Quote(y_name)} noenhanced\n"
        f"set cblabel {Quote(output)} noenhanced\n"
        f"set xtics ({xtics}) noenhanced rotate by -35\nset ytics ({ytics}) noenhanced\n"
        f"set xrange [-0.5:{len(x_labels) - 0.5}]\nset yrange [-0.5:{len(y_labels) - 0.5}]\n"
        "set palette defined (0 '#20124D', 0.5 '#3E8E9E', 1 '#F4E76E')\n"
        + ("" if values else "set cbrange [0:1]\n")
        + "plot DATA using 1:2:3 with image notitle"
        + ("" if small else ", \\\n  '' using 1:2:4:6 with labels tc rgb variable offset 0,0.4 "
           "notitle, \\\n  '' using 1:2:5:6 with labels tc rgb variable offset 0,-0.6 "
           "font ',9' notitle"))
    Draw(path, script, lines, max(700, 90 * len(x_labels) + 250),
         max(500, 60 * len(y_labels) + 200))
