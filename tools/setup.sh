#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the recordings (ffmpeg), the sweeps (GNU
# parallel, Slurm and munge; numpy and scipy for their designs and analysis), the plots
# (gnuplot), the Python module with its notebook (pybind11, numpy, pandas, matplotlib, pytest,
# nbclient with a kernel; jupyter-notebook for `jupyter notebook docs/colony.ipynb`), the
# documentation site (Sphinx, myst-parser, numpydoc; PyYAML for the citation check), the
# packages (dpkg-dev and lintian for the .deb, mandoc for the manual pages, python3-build,
# python3-venv, setuptools and wheel for the Python package), the style check of the sweep
# tools (mypy, flake8) and the calibrations (python3-deap for NSGA-II) need, when they are
# missing.
set -euo pipefail
packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev
          hershey-fonts-data xvfb xdotool imagemagick clang-format clang-tidy clang libclang-rt-14-dev ffmpeg
          python3 python3-scipy parallel slurm-wlm munge iproute2 gnuplot-nox emscripten chromium
          pybind11-dev python3-dev python3-numpy python3-pandas python3-matplotlib python3-pytest
          python3-nbclient python3-ipykernel jupyter-notebook python3-mypy
          python3-sphinx python3-myst-parser python3-numpydoc python3-yaml
          dpkg-dev lintian mandoc man-db python3-build python3-venv python3-setuptools python3-wheel
          python3-pip python3-mypy python3-flake8 python3-deap)
# The browser tests run on node with npm; a node that is already there (with its own npm) is
# kept, as Debian's npm would not go with it.
command -v node >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  # munge and Slurm would start system daemons of their own on installation; the sweeps and
  # their tests start private ones (tools/slurm_cluster.sh), so none is started here.
  policy=/usr/sbin/policy-rc.d
  made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    made_policy=1
  fi
  trap '[ "$made_policy" = 1 ] && $sudo rm -f "$policy"' EXIT
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
