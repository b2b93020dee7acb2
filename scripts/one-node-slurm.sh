#!/usr/bin/env bash
# A one-node SLURM cluster on this machine, every file of it in one directory,
# to try the SLURM example and to test it. Needs root and the Debian packages
# slurmctld, slurmd, slurm-client and munge (scripts/install-deps.sh).
#
#   scripts/one-node-slurm.sh start DIR [PORT]
#       starts munged, slurmctld and slurmd (ports PORT and PORT+1, random
#       when not given), waits until the node takes jobs and prints the
#       slurm.conf to use: export SLURM_CONF=<that path>
#   scripts/one-node-slurm.sh stop DIR
#       cancels what still runs and stops the three daemons started in DIR
#
# start exits with 1 when the cluster does not come up (the logs are in
# DIR/log) and with 2 when it cannot be tried here (not root, no packages);
# in both cases it stops whatever it started.
set -uo pipefail

usage() { echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
dir=$(realpath -m "$2")
conf=$dir/slurm.conf

# Stops the daemon whose pid file is given: SIGTERM, then SIGKILL after 10 s.
stop_daemon() {
  local pidfile=$1 pid i
  [ -s "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  kill -0 "$pid" 2>/dev/null || { rm -f "$pidfile"; return 0; }
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  rm -f "$pidfile"
}

stop_cluster() {
  if [ -s "$dir/run/slurmctld.pid" ] && [ -f "$conf" ]; then
    # End the jobs first, so that no job step outlives slurmd.
    SLURM_CONF=$conf scancel --full --quiet --user="$(id -un)" 2>/dev/null
    for i in $(seq 100); do
      [ -z "$(SLURM_CONF=$conf squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  stop_daemon "$dir/run/slurmd.pid"
  stop_daemon "$dir/run/slurmctld.pid"
  stop_daemon "$dir/run/munged.pid"
}

case $action in
start)
  if [ "$(id -u)" -ne 0 ]; then
    echo "a one-node SLURM needs root" >&2
    exit 2
  fi
  for program in munged slurmctld slurmd srun sbatch squeue scancel sinfo; do
    if ! command -v "$program" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$program" ]; then
      echo "$program is not installed (Debian packages slurmctld slurmd slurm-client munge)" >&2
      exit 2
    fi
  done
  PATH=$PATH:/usr/sbin
  # Two free ports below the usual ephemeral range (32768 and up).
  listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
  port=${3:-}
  for i in $(seq 50); do
    [ -n "$port" ] && break
    try=$((20000 + RANDOM % 12000))
    listening "$try" || listening $((try + 1)) || port=$try
  done
  port=${port:-20000}
  mkdir -p "$dir"/{state,spool,log,run,munge}
  chmod 0755 "$dir/munge"  # munged wants its socket reachable by all
  host=$(hostname -s)
  cpus=$(nproc)

  dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
  chmod 0400 "$dir/munge/munge.key"
  # The daemons keep none of the caller's standard streams open.
  if ! munged --force --socket="$dir/munge/socket" --key-file="$dir/munge/munge.key" \
      --pid-file="$dir/run/munged.pid" --log-file="$dir/log/munged.log" \
      --seed-file="$dir/munge/seed" </dev/null >>"$dir/log/start.log" 2>&1; then
    echo "munged did not start:" >&2
    cat "$dir/log/start.log" >&2
    stop_cluster
    exit 1
  fi

  cat >"$conf" <<CONF
ClusterName=melliflux
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
KillWait=10
InactiveLimit=0
MinJobAge=300
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

  export SLURM_CONF=$conf
  if ! slurmctld -f "$conf" -i </dev/null >>"$dir/log/start.log" 2>&1 ||
    ! slurmd -f "$conf" -N "$host" </dev/null >>"$dir/log/start.log" 2>&1; then
    echo "slurmctld or slurmd did not start; logs in $dir/log" >&2
    stop_cluster
    exit 1
  fi
  for i in $(seq 300); do
    state=$(sinfo -h -n "$host" -o %T 2>/dev/null)
    if [ "$state" = idle ]; then
      echo "$conf"
      exit 0
    fi
    sleep 0.1
  done
  echo "the node did not come up (state: ${state:-none}); logs in $dir/log" >&2
  stop_cluster
  exit 1
  ;;
stop)
  PATH=$PATH:/usr/sbin
  stop_cluster
  ;;
*)
  usage
  ;;
esac
