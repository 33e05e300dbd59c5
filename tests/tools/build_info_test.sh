#!/usr/bin/env bash
# What a build says of its source tree (run/build_info.cmake, run as the build runs it): the
# commit, whether the tree had changes beyond it (changed or new files git does not ignore) and
# the SHA-256 of those changes, which tells two changed trees of one commit apart.
#   build_info_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/build_info_test.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v git >/dev/null || { echo "skipped: git is not installed"; exit 77; }

# info DIR: "commit modified diff" as the generated source holds them.
info() {
  cmake -DSOURCE_DIR="$1" -DTEMPLATE="$root/run/build_info.cpp.in" -DOUTPUT="$tmp/out.cpp" \
    -DVERSION=9.9.9 -DBUILD_TYPE=Release -DCOMPILER=test -P "$root/run/build_info.cmake"
  grep -o '"[^"]*"' "$tmp/out.cpp" | tr -d '"' | sed -n '3,5p' | paste -sd' '
}

tree=$tmp/tree
mkdir "$tree"
printf 'one\n' >"$tree/a.txt"
[[ $(info "$tree") == "unknown unknown " ]] || fail "not a checkout: $(info "$tree")"
git -C "$tree" init -q
git -C "$tree" -c user.name=t -c user.email=t@t add a.txt
git -C "$tree" -c user.name=t -c user.email=t@t commit -qm one
printf 'ignored.txt\n' >"$tree/.gitignore"
git -C "$tree" -c user.name=t -c user.email=t@t add .gitignore
git -C "$tree" -c user.name=t -c user.email=t@t commit -qm ignore
head=$(git -C "$tree" rev-parse HEAD)
[[ $(info "$tree") == "$head no " ]] || fail "a clean tree: $(info "$tree")"
printf 'junk\n' >"$tree/ignored.txt"
[[ $(info "$tree") == "$head no " ]] || fail "an ignored file counted: $(info "$tree")"

printf 'two\n' >"$tree/a.txt"
read -r commit modified first <<<"$(info "$tree")"
[[ $commit == "$head" && $modified == yes && $first =~ ^[0-9a-f]{64}$ ]] ||
  fail "a changed file: $commit $modified $first"
[[ $(info "$tree") == "$head yes $first" ]] || fail "the same change, another hash"
printf 'three\n' >"$tree/a.txt"
read -r _ _ second <<<"$(info "$tree")"
[[ $second =~ ^[0-9a-f]{64}$ && $second != "$first" ]] || fail "two changes, one hash: $second"

git -C "$tree" checkout -q a.txt
printf 'new\n' >"$tree/b.txt"
read -r _ modified third <<<"$(info "$tree")"
[[ $modified == yes && $third =~ ^[0-9a-f]{64}$ ]] || fail "a new file: $modified $third"
printf 'other\n' >"$tree/b.txt"
read -r _ _ fourth <<<"$(info "$tree")"
[[ $fourth != "$third" ]] || fail "a new file's contents do not count"
echo "ok: clean, ignored, changed and new files, each change its own hash"
