#!/usr/bin/env bash
# The sweep tool end to end: a 2 x 2 grid, 2 runs a point, 300 ticks, on one engine; the merged
# table must hold exactly the rows of running the points one by one with the program itself.
#   sweep_test.sh parallel COLONY_BIN   GNU parallel on this machine, also through
#                                       --sshloginfile (':' is this machine); the tool's bad input
#   sweep_test.sh slurm COLONY_BIN      one job array on a one-node Slurm cluster that the test
#                                       starts and stops itself; skipped (77) unless root
# Everything happens in a temporary directory that is removed, with the cluster, however the
# test ends.
set -euo pipefail
engine=$1
bin=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sweep=$root/tools/sweep
cluster=$root/tools/slurm_cluster.sh

if [[ $engine == slurm ]]; then
  if [[ $EUID -ne 0 ]]; then
    echo "skipped: the Slurm test starts its own munged, slurmctld and slurmd, which needs root"
    exit 77
  fi
  for b in sbatch squeue slurmctld slurmd munged; do
    command -v "$b" >/dev/null || { echo "skipped: $b is not installed (tools/setup.sh)"; exit 77; }
  done
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/sweep_test.XXXXXX")
daemons=()
cleanup() {
  cd /
  if [[ -d $tmp/cluster ]]; then
    for f in munge/munged.pid slurm/slurmctld.pid slurm/slurmd.pid; do
      [[ -s $tmp/cluster/$f ]] && daemons+=("$(<"$tmp/cluster/$f")")
    done
    "$cluster" stop "$tmp/cluster" || true
  fi
  rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() { echo "FAIL: $*" >&2; exit 1; }

# GNU parallel keeps its state under PARALLEL_HOME, not in a home directory that may not exist.
export PARALLEL_HOME=$tmp/.parallel

printf '%s\n' '# two values each of two parameters' 'HunterLifeSpan = 600, 2000' \
  'SlaveLitter = 10,20  # litter' >"$tmp/grid.txt"

# project FILE COLUMN,...: those columns of a CSV file, by name ('#' lines aside), so that the
# checks hold whatever columns the programs add to their rows.
project() {
  /usr/bin/python3 - "$@" <<'EOF'
import csv, sys
rows = list(csv.reader(l for l in open(sys.argv[1]) if not l.startswith("#")))
at = [rows[0].index(n) for n in sys.argv[2].split(",")]
for row in rows[1:]:
    print(",".join(row[i] for i in at))
EOF
}

# The rows the table must hold: each point's own parameter file, each seed run alone. The run's
# wall time is the one column that differs from run to run.
summary_header=$(cd "$tmp" && "$bin" --headless --summary --ticks 1 </dev/null 2>/dev/null | grep -v '^#' | head -n1)
columns="point,HunterLifeSpan,SlaveLitter,$(tr , '\n' <<<"$summary_header" | grep -vx wall_s | paste -sd,)"
expected=$tmp/expected.csv
echo "point,HunterLifeSpan,SlaveLitter,$summary_header" >"$expected"
point=0
for hunter in 600 2000; do
  for litter in 10 20; do
    printf '500 500 1200 %s 75 150 200 100 %s 3 40\n' "$hunter" "$litter" >"$tmp/point.dat"
    for seed in 5 6; do
      row=$(cd "$tmp" && "$bin" --headless --summary --seed "$seed" --ticks 300 \
        --params "$tmp/point.dat" </dev/null 2>/dev/null | grep -v '^#' | sed -n 2p)
      [[ -n $row ]] || fail "no summary row for point $point seed $seed"
      echo "$point,$hunter,$litter,$row" >>"$expected"
    done
    point=$((point + 1))
  done
done
project "$expected" "$columns" | sort >"$tmp/expected.rows"

# check_table FILE: the point's columns and the programs' in the header, then the expected rows,
# each once, and each run's wall time and end.
check_table() {
  [[ -f $1 ]] || fail "no table $1"
  [[ $(grep -v '^#' "$1" | head -n1) == "point,HunterLifeSpan,SlaveLitter,$summary_header"* ]] ||
    fail "header of $1: $(grep -v '^#' "$1" | head -n1)"
  # Where the table came from: the tool, the sweep's command, the program and its binary's hash.
  for key in tool tool_version command written sweep_command "program_sha256 $(sha256sum "$bin" | cut -d' ' -f1)"; do
    grep -q "^# $key" "$1" || fail "no '# $key' line in $1"
  done
  diff <(project "$1" "$columns" | sort) "$tmp/expected.rows" >&2 || fail "rows of $1 differ (< table, > one by one)"
  if project "$1" end,wall_s | grep -qvE '^ticks,[0-9]+(\.[0-9]+)?$'; then fail "a row of $1 without its end and wall time"; fi
  echo "ok: $1 holds the $(wc -l <"$tmp/expected.rows") rows of the points run one by one"
}

if [[ $engine == parallel ]]; then
  timeout 120 "$sweep" --grid "$tmp/grid.txt" --runs 2 --seed 5 --ticks 300 --program "$bin" \
    --jobs 4 "$tmp/local" >"$tmp/said" || fail "the local sweep failed"
  [[ $(cat "$tmp/said") == "$tmp/local/sweep.csv" ]] || fail "the tool said: $(cat "$tmp/said")"
  check_table "$tmp/local/sweep.csv"
  # The same over "machines": two job slots on this one, as an sshloginfile names them.
  echo '2/:' >"$tmp/machines"
  timeout 120 "$sweep" --set HunterLifeSpan=600,2000 --set SlaveLitter=10,20 --runs 2 --seed 5 \
    --ticks 300 --program "$bin" --sshloginfile "$tmp/machines" "$tmp/machines_sweep" >/dev/null ||
    fail "the sweep through --sshloginfile failed"
  check_table "$tmp/machines_sweep/sweep.csv"
  cmp -s <(project "$tmp/local/sweep.csv" "$columns") <(project "$tmp/machines_sweep/sweep.csv" "$columns") ||
    fail "the two tables differ"

  # A run that is missing: the merge merges the others and says which is missing (exit 1).
  rm "$tmp/local/sweep.csv" "$tmp/local/runs/p0002-s6.csv"
  if said=$("$sweep" merge "$tmp/local" 2>&1 >/dev/null); then fail "a merge with a run missing exited 0"; fi
  [[ $said == "sweep: 1 of 8 runs missing: p0002 seed 6 (7 merged into $tmp/local/sweep.csv)" ]] || fail "merge said: $said"
  [[ $(project "$tmp/local/sweep.csv" point,seed | sort | paste -sd' ') == "0,5 0,6 1,5 1,6 2,5 3,5 3,6" ]] ||
    fail "the partial table holds other runs: $(project "$tmp/local/sweep.csv" point,seed | paste -sd' ')"
  # Failing runs (a heap too small for the start-up colony): exit 1 and where to look.
  if said=$("$sweep" --set SlaveLitter=5,6 --ticks 10 --heap-kib 1 --program "$bin" \
    "$tmp/failing" 2>&1 >/dev/null); then fail "a sweep of failing runs succeeded"; fi
  [[ $said == "sweep: 2 runs failed"* ]] || fail "failing runs: $said"
  grep -q "heap overflow" "$tmp/failing/logs/p0000-s1.err" || fail "no stderr of a failed run"
  echo "ok: missing and failing runs"

  # Bad input: one line, exit 64, whatever is wrong.
  mkdir "$tmp/full" && touch "$tmp/full/keep"
  printf 'HunterLifeSpan 600\n' >"$tmp/bad_grid.txt"
  bad_cases=(
    "--set Foo=1|unknown parameter 'Foo'"
    "--set SlaveLitter=1,x|not a whole number: 'x'"
    "--set SlaveLitter=40000|outside -32768..32767"
    "--set SlaveLitter=1,1|a value twice"
    "--set SlaveLitter=|needs values"
    "--set SlaveLitter=1 --set SlaveLitter=2|given twice"
    "--grid $tmp/none.txt|grid file $tmp/none.txt"
    "--grid $tmp/bad_grid.txt|bad_grid.txt:1: expected 'Name = v1, v2, ...'"
    "--base $tmp/bad_grid.txt|base file $tmp/bad_grid.txt: 2 values, not 11"
    "--runs 0|--runs: not a whole number of at least 1"
    "--ticks x|--ticks: not a whole number from 1 to 9223372036854775807"
    "--ticks 9223372036854775808|--ticks: not a whole number from 1 to 9223372036854775807"
    "--engine pbs|--engine: invalid choice"
    "--wait|only with --engine slurm"
    "--engine slurm --sshloginfile $tmp/machines|--sshloginfile: only with --engine parallel"
    "--program $tmp/none|--program $tmp/none: not an executable file"
  )
  for c in "${bad_cases[@]}"; do
    args=${c%%|*} says=${c#*|}
    program=(--program "$bin")
    [[ $args == --program* ]] && program=()
    set +e
    # shellcheck disable=SC2086  # the case's words
    err=$("$sweep" $args "${program[@]}" "$tmp/bad" 2>&1 >/dev/null)
    code=$?
    set -e
    [[ $code -eq 64 ]] || fail "$args: exit $code, not 64: $err"
    [[ $(wc -l <<<"$err") -eq 1 && $err == "sweep: "*"$says"* ]] || fail "$args said: $err"
  done
  set +e
  err=$("$sweep" --set SlaveLitter=1 --program "$bin" "$tmp/full" 2>&1 >/dev/null)
  code=$?
  set -e
  [[ $code -eq 64 && $err == "sweep: $tmp/full: not empty and not a sweep's directory" ]] ||
    fail "a full directory: exit $code: $err"
  [[ -e $tmp/full/keep && ! -e $tmp/bad ]] || fail "bad input left something behind"
  echo "ok: ${#bad_cases[@]} kinds of bad input, one line and exit 64 each"
else
  # Enough cores advertised for the four tasks of two cores each to run side by side.
  (($(nproc) >= 8)) || export NODE_CPUS=8
  chmod 711 "$tmp"  # munged wants every directory on its socket's path searchable by all
  "$cluster" start "$tmp/cluster" 2>"$tmp/cluster.log" || { cat "$tmp/cluster.log" >&2; fail "the cluster did not start"; }
  source "$tmp/cluster/env.sh"
  timeout 180 "$sweep" --engine slurm --wait --grid "$tmp/grid.txt" --runs 2 --jobs 2 --seed 5 \
    --ticks 300 --program "$bin" "$tmp/cluster_sweep" >"$tmp/said" || fail "the Slurm sweep failed"
  [[ $(cat "$tmp/said") == "$tmp/cluster_sweep/sweep.csv" ]] || fail "the tool said: $(cat "$tmp/said")"
  check_table "$tmp/cluster_sweep/sweep.csv"
  [[ $(ls "$tmp/cluster_sweep/logs" | grep -c '^task-') -eq 4 ]] || fail "not four array tasks"
  for f in munge/munged.pid slurm/slurmctld.pid slurm/slurmd.pid; do daemons+=("$(<"$tmp/cluster/$f")"); done
  "$cluster" stop "$tmp/cluster"
  for p in "${daemons[@]}"; do
    state=$(awk '{print $3}' /proc/"$p"/stat 2>/dev/null || echo gone)
    [[ $state == gone || $state == Z ]] || fail "daemon $p still running after stop"
  done
  [[ ! -e $tmp/cluster ]] || fail "the cluster's directory is still there"
  echo "ok: the cluster is stopped, nothing of it left running"
fi
