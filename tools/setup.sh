#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the recordings (ffmpeg) need, when they
# are missing.
set -euo pipefail
packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev
          hershey-fonts-data xvfb xdotool clang-format clang-tidy clang libclang-rt-14-dev
          emscripten chromium python3 ffmpeg)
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
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
