#!/usr/bin/env bash
# A throw-away one-node Slurm cluster living entirely in one directory, for trying a sweep's
# Slurm engine on this machine and for its test. Needs root and Debian's slurm-wlm and munge
# (tools/setup.sh). Touches no system configuration (/etc/munge, /etc/slurm, /run/munge) and
# no system daemon: its own munged, slurmctld and slurmd on free ports of their own, listening
# on the loopback address only (nothing of it can be reached from another machine).
#
#   tools/slurm_cluster.sh start DIR   DIR must not exist or be empty. Starts the daemons and
#                                      waits until the node is idle; DIR/env.sh then exports
#                                      SLURM_CONF for sbatch, squeue and the sweep tool.
#   tools/slurm_cluster.sh stop DIR    cancels the jobs, ends every process of the cluster
#                                      (daemons, job steps, jobs), waits until they are gone
#                                      and removes DIR.
#
# NODE_CPUS=N advertises N cores instead of the machine's (e.g. more on a small CI machine, so
# an array's tasks still run side by side).
set -euo pipefail

die() { echo "slurm_cluster: $*" >&2; exit 1; }
[[ $# -eq 2 ]] || die "usage: $0 start|stop DIR"
cmd=$1
DIR=$(realpath -m -- "$2")
[[ $DIR != / && $DIR != "$HOME" ]] || die "refusing DIR=$DIR"

# A TCP port nothing listens on now. Another process may take it before slurmctld does; the
# start then fails and says so.
free_port() {
  local p
  for _ in $(seq 200); do
    p=$((20000 + RANDOM % 30000))
    if ! ss -Htln "sport = :$p" | grep -q . && [[ " ${USED_PORTS:-} " != *" $p "* ]]; then
      USED_PORTS="${USED_PORTS:-} $p"
      echo "$p"
      return 0
    fi
  done
  die "no free port found"
}

# Every process with a file (log, socket, spool, working directory) open inside DIR, except
# this script and its callers.
pids_using_dir() {
  local self=" " p=$BASHPID
  while [[ $p -gt 1 ]]; do
    self+="$p "
    p=$(awk '{print $4}' /proc/"$p"/stat 2>/dev/null || echo 1)
  done
  find /proc/[0-9]*/fd /proc/[0-9]*/cwd -maxdepth 1 -lname "$DIR/*" 2>/dev/null |
    cut -d/ -f3 | sort -un | while read -r p; do [[ $self == *" $p "* ]] || echo "$p"; done
}

# wait_gone SECONDS PID...: true once none of them is alive (a zombie counts as gone).
wait_gone() {
  local t=$1
  shift
  local end=$((SECONDS + t)) p alive
  while ((SECONDS < end)); do
    alive=0
    for p in "$@"; do
      [[ -r /proc/$p/stat && $(awk '{print $3}' /proc/"$p"/stat 2>/dev/null) != Z ]] && alive=1
    done
    ((alive)) || return 0
    sleep 0.1
  done
  return 1
}

start() {
  [[ $EUID -eq 0 ]] || die "must run as root (the daemons and the jobs run as root)"
  if [[ -e $DIR && -n $(ls -A "$DIR") ]]; then die "$DIR exists and is not empty"; fi
  for b in munged mungekey munge unmunge slurmctld slurmd sinfo ss; do
    command -v "$b" >/dev/null || die "$b not found (tools/setup.sh installs slurm-wlm and munge)"
  done
  mkdir -p "$DIR"/munge "$DIR"/slurm/state "$DIR"/slurm/spool
  # munged wants every directory on its socket's path searchable by all.
  chmod 711 "$DIR" "$DIR/munge"

  mungekey --create --keyfile="$DIR/munge/munge.key"
  munged --socket="$DIR/munge/munge.socket" --key-file="$DIR/munge/munge.key" \
    --pid-file="$DIR/munge/munged.pid" --log-file="$DIR/munge/munged.log" \
    --seed-file="$DIR/munge/munged.seed"
  munge -n -S "$DIR/munge/munge.socket" | unmunge -S "$DIR/munge/munge.socket" >/dev/null ||
    die "munge does not work, see $DIR/munge/munged.log"

  local node hw overrides="" ctlport dport
  node=$(hostname -s)
  # What slurmd finds, with 10 % less memory so the node never drains for "Low RealMemory".
  hw=$(slurmd -C | head -n1 | tr ' ' '\n' |
    grep -E '^(CPUs|Boards|SocketsPerBoard|CoresPerSocket|ThreadsPerCore|RealMemory)=' |
    awk -F= '$1=="RealMemory" {$2=int($2*0.9)} {printf "%s=%s ", $1, $2}')
  if [[ -n ${NODE_CPUS:-} ]]; then
    hw=$(awk -v n="$NODE_CPUS" '{ for (i = 1; i <= NF; i++) {
             if ($i ~ /^CPUs=/) $i = "CPUs=" n; else if ($i ~ /^SocketsPerBoard=/) $i = "SocketsPerBoard=1"
             else if ($i ~ /^CoresPerSocket=/) $i = "CoresPerSocket=" n; else if ($i ~ /^ThreadsPerCore=/) $i = "ThreadsPerCore=1" }
           print $0 " " }' <<<"$hw")
    # Else slurmd drains a node that claims more cores than it has.
    overrides="SlurmdParameters=config_overrides"
  fi
  ctlport=$(free_port)
  dport=$(free_port)
  # No accounting database: jobs are waited for in the queue. MinJobAge of 4 s keeps finished
  # jobs out of the way quickly; sched_interval=1 starts them within a second.
  cat >"$DIR/slurm/slurm.conf" <<EOF
ClusterName=colony-sweep
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctlport
SlurmdPort=$dport
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$DIR/munge/munge.socket
StateSaveLocation=$DIR/slurm/state
SlurmdSpoolDir=$DIR/slurm/spool
SlurmctldPidFile=$DIR/slurm/slurmctld.pid
SlurmdPidFile=$DIR/slurm/slurmd.pid
SlurmctldLogFile=$DIR/slurm/slurmctld.log
SlurmdLogFile=$DIR/slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
SchedulerParameters=sched_interval=1
MinJobAge=4
MailProg=/bin/true
# Bind to the addresses of SlurmctldHost and NodeAddr (the loopback), not to every address.
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
$overrides
NodeName=$node NodeAddr=127.0.0.1 ${hw}State=UNKNOWN
PartitionName=debug Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  echo "export SLURM_CONF=$DIR/slurm/slurm.conf" >"$DIR/env.sh"
  export SLURM_CONF="$DIR/slurm/slurm.conf"
  slurmctld -f "$SLURM_CONF" -i # -i: no saved state to recover
  slurmd -f "$SLURM_CONF"

  local state="" end=$((SECONDS + 60))
  while ((SECONDS < end)); do
    state=$(sinfo -h -n "$node" -o '%T' 2>/dev/null || true)
    [[ $state == idle ]] && break
    sleep 0.2
  done
  if [[ $state != idle ]]; then
    tail -n 20 "$DIR/slurm/slurmctld.log" "$DIR/slurm/slurmd.log" >&2 || true
    die "the node is '$state', not idle, after 60 s (tools/slurm_cluster.sh stop $DIR)"
  fi
  echo "slurm_cluster: up in $DIR (ports $ctlport, $dport); source $DIR/env.sh" >&2
}

stop() {
  [[ -d $DIR ]] || return 0
  local conf="$DIR/slurm/slurm.conf" pids p f
  # Cancelled jobs' steps are ended by slurmd itself, as far as it gets.
  if [[ -f $conf ]]; then
    SLURM_CONF=$conf timeout 5 scancel --full --quiet --user=root 2>/dev/null || true
    local end=$((SECONDS + 5))
    while ((SECONDS < end)) && [[ -n $(SLURM_CONF=$conf timeout 3 squeue -h -o %i 2>/dev/null) ]]; do
      sleep 0.2
    done
  fi
  # The daemons by their pid files, only if the pid is still one of them; munge last, which
  # slurm needs until the end.
  # Each is waited for: a daemon still shutting down holds its port and its files in DIR.
  for f in slurm/slurmd.pid slurm/slurmctld.pid; do
    if [[ -s $DIR/$f ]]; then
      p=$(<"$DIR/$f")
      if [[ $(cat /proc/"$p"/comm 2>/dev/null) == slurm* ]]; then
        kill "$p" 2>/dev/null || true
        wait_gone 15 "$p" || kill -9 "$p" 2>/dev/null || true
        wait_gone 5 "$p" || true
      fi
    fi
  done
  # Whatever else still holds files in DIR: job steps, jobs.
  mapfile -t pids < <(pids_using_dir | grep -v -x -f <(cat "$DIR/munge/munged.pid" 2>/dev/null || true))
  if ((${#pids[@]})); then
    kill "${pids[@]}" 2>/dev/null || true
    wait_gone 10 "${pids[@]}" || kill -9 "${pids[@]}" 2>/dev/null || true
  fi
  if [[ -s $DIR/munge/munged.pid ]]; then
    p=$(<"$DIR/munge/munged.pid")
    if [[ $(cat /proc/"$p"/comm 2>/dev/null) == munged ]]; then
      kill "$p" 2>/dev/null || true
      wait_gone 5 "$p" || kill -9 "$p" 2>/dev/null || true
      wait_gone 5 "$p" || true
    fi
  fi
  mapfile -t pids < <(pids_using_dir)
  if ((${#pids[@]})); then
    kill -9 "${pids[@]}" 2>/dev/null || true
    wait_gone 5 "${pids[@]}" || true
  fi
  rm -rf -- "$DIR"
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) die "usage: $0 start|stop DIR" ;;
esac
