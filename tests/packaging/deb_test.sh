#!/usr/bin/env bash
# The Debian package as CPack makes it from the build: its name, control fields, contents and
# lintian's verdict; the programs run from the unpacked tree; and, where it is safe (as root,
# in CI or when COLONY_APT_TEST=1, with colony not installed and nothing else to fetch), the
# package installed with apt-get, used from any directory, and removed leaving none of its files.
# usage: deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
tmp=$(mktemp -d)
installed_here=0
# Whatever ends the script, a package it installed goes again.
cleanup() {
  if [ "$installed_here" = 1 ] && dpkg-query -W -f='${Status}' colony 2>/dev/null | grep -q installed; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq colony >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
deb="$tmp/out/colony_${version}_amd64.deb"
check "the package is named colony_${version}_amd64.deb" test -f "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package colony, Version $version, Architecture amd64" \
  test "$(field Package) $(field Version) $(field Architecture)" = "colony $version amd64"
depends=$(field Depends) recommends=$(field Recommends)
for p in libsdl2-2.0-0 libpng16-16 zlib1g python3-numpy python3-pandas hershey-fonts-data; do
  check "depends on $p" grep -q "\(^\|, \)$p\( \|,\|$\)" <<<"$depends"
done
check "depends on the Python the module was built for" grep -q 'python3 (>= 3\.[0-9]*), python3 (<< 3\.' <<<"$depends"
for p in ffmpeg gnuplot-nox parallel; do
  check "recommends $p" grep -q "\(^\|, \)$p\(,\|$\)" <<<"$recommends"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$tmp/contents"
for f in /usr/bin/colony /usr/bin/colonyfix /usr/bin/forage /usr/bin/colony-sweep \
         /usr/bin/colony-plot /usr/share/colony/drive_c/apps/msoffice/access/antdata.dat \
         /usr/share/colony/tools/sweep /usr/share/colony/tools/sweep_lib/installed.py \
         /usr/share/man/man1/colony.1.gz /usr/share/man/man1/colonyfix.1.gz \
         /usr/share/man/man1/forage.1.gz /usr/share/man/man1/colony-sweep.1.gz \
         /usr/share/doc/colony/copyright /usr/share/doc/colony/changelog.gz \
         /usr/share/doc/colony/colony.ipynb /usr/share/doc/colony/index.md; do
  check "holds $f" grep -qx "$f" "$tmp/contents"
done
check "holds the module in Debian's dist-packages" \
  grep -q '^/usr/lib/python3/dist-packages/colonysim\.cpython-.*\.so$' "$tmp/contents"
check "holds nothing outside /usr" test -z "$(grep -v '^/usr/' "$tmp/contents" | grep -vx '/')"

# Errors fail; warnings and notes are said but pass.
if lintian --fail-on error "$deb" >"$tmp/lintian" 2>&1; then echo "ok: lintian: no errors"; else fail "lintian"; fi
grep -v 'running with root privileges' "$tmp/lintian" || true

# Unpacked anywhere, the tree works as installed: drive C: is found beside the programs.
dpkg-deb -x "$deb" "$tmp/root"
mkdir "$tmp/work"
summary=$(cd "$tmp/work" && "$tmp/root/usr/bin/colony" --headless --seed 2 --ticks 500 --summary </dev/null 2>/dev/null | tail -1)
check "the unpacked colony runs with the shipped parameters" grep -q '^2,500,' <<<"$summary"

apt_allowed=0
if [ "$(id -u)" = 0 ] && { [ "${CI:-}" = true ] || [ "${COLONY_APT_TEST:-}" = 1 ]; }; then
  apt_allowed=1
fi
if [ "$apt_allowed" = 0 ]; then
  echo "skip: apt-get install (only as root, in CI or with COLONY_APT_TEST=1)"
elif dpkg-query -W -f='${Status}' colony 2>/dev/null | grep -q installed; then
  echo "skip: apt-get install (a colony package is installed already; left alone)"
elif ! apt-get install -s --no-install-recommends "$deb" 2>/dev/null | grep '^Inst ' | grep -qvx 'Inst colony (.*)' &&
     apt-get install -s --no-install-recommends "$deb" 2>/dev/null | grep -q '^Inst colony '; then
  installed_here=1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get install"; }
  dpkg -L colony > "$tmp/installed"
  mkdir -p "$tmp/anywhere"
  summary=$(cd "$tmp/anywhere" && colony --headless --seed 2 --ticks 500 --summary </dev/null 2>/dev/null | tail -1)
  check "installed: colony --headless --seed 2 --ticks 500 --summary from any directory" grep -q '^2,500,' <<<"$summary"
  check "installed: /usr/bin/python3 -c 'import colonysim' from any directory" \
    test "$(cd "$tmp/anywhere" && env -u PYTHONPATH /usr/bin/python3 -c 'import colonysim; print(colonysim.__version__)')" = "$version"
  check "installed: man colony shows its page" bash -c "MANWIDTH=80 man colony 2>/dev/null | grep -q 'COLONY(1)'"
  check "installed: colony-sweep finds the installed programs" \
    bash -c "cd '$tmp/anywhere' && colony-sweep --set SlaveLitter=10,20 --runs 1 --ticks 50 s >/dev/null 2>&1 && grep -q '/usr/bin/colony' s/sweep.json"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq colony >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get remove"; }
  left=$(while read -r f; do [ -e "$f" ] && [ ! -d "$f" ] && echo "$f"; done < "$tmp/installed" || true)
  check "apt-get remove colony leaves none of its files" test -z "$left"
  [ -z "$left" ] || echo "$left"
  dpkg --purge colony >/dev/null 2>&1 || true
else
  echo "skip: apt-get install (it would fetch or change other packages)"
fi

echo "$failures failed"
[ "$failures" = 0 ]
