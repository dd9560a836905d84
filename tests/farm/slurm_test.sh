#!/usr/bin/env bash
# scripts/skyfork-array.sbatch on a real Slurm: munged, slurmctld and slurmd
# started here on 127.0.0.1 with a configuration in a temporary folder. The
# array's frames must equal one "skyfork render" of the range byte for byte;
# an array task cancelled midway (scancel) leaves only whole frames, and
# submitted again completes the sequence without writing any frame twice.
# Exits 77 (skipped) where Slurm or munge is not installed.
set -euo pipefail

for program in munged mungekey slurmctld slurmd sbatch scancel squeue scontrol sinfo; do
  if ! command -v "$program" >/dev/null && [ ! -x "/usr/sbin/$program" ]; then
    echo "SKIPPED: $program is not installed (apt-get install slurm-wlm munge)"
    exit 77
  fi
done
export PATH=$PATH:/usr/sbin
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: slurmd runs jobs as their user only when started as root"
  exit 77
fi

cli=${SKYFORK_CLI:?}
source_dir=${SKYFORK_SOURCE_DIR:?}
# Short, whatever the checkout's path: munged's socket and slurmd's step
# sockets live here, and a Unix socket's path holds 108 bytes at most.
work=$(mktemp -d /tmp/sf.XXXXXX)
host=$(hostname -s)

stop_daemons() {
  for daemon in slurmd slurmctld munged; do
    [ -s "$work/$daemon.pid" ] || continue
    pid=$(cat "$work/$daemon.pid")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
}
fail() {
  echo "FAILED: $*" >&2
  for log in "$work"/*.log "$work"/out/*.out; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}
trap 'stop_daemons; rm -rf "$work"' EXIT

# Ports nothing listens on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    ss -Hltn "sport = :$port" 2>/dev/null | grep -q . || { echo "$port"; return; }
  done
}

mkdir -p "$work/state" "$work/spool" "$work/out"
mungekey --create --keyfile="$work/munge.key" --force >/dev/null
chmod 0400 "$work/munge.key"
munged --force --socket="$work/munge.socket" --key-file="$work/munge.key" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge.seed"

cat >"$work/slurm.conf" <<CONF
ClusterName=skyforktest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
# A requeued job waits cred_expire seconds (120 by default) to start again.
AuthInfo=socket=$work/munge.socket,cred_expire=5
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
KillWait=5
SchedulerParameters=sched_interval=1
NodeName=$host NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=render Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -f "$SLURM_CONF" -i || fail "slurmctld did not start"
slurmd -f "$SLURM_CONF" -N "$host" || fail "slurmd did not start"
for _ in $(seq 100); do
  sinfo -h -o %t 2>/dev/null | grep -qE '^(idle|mix|alloc)' && break
  sleep 0.1
done
sinfo -h -o %t | grep -qE '^(idle|mix|alloc)' || fail "the node did not come up: $(sinfo -h 2>&1)"

# The same shot rendered on one machine and on the cluster.
# Heavy settings, so that a task of 30 frames on one CPU runs for a second or
# more and can be cancelled midway.
shot=(--size 960x540 --frames 0-89 --set "Glow Radius=200" --set "Forking=0.6" --set "Complexity=10"
  --set "Fractal Type=Spline" --key "Conductivity State@0=0" --key "Conductivity State@89=40"
  --key "Origin@0=10,4" --key "Origin@89=900,4")
mkdir "$work/one" "$work/array"
"$cli" render "${shot[@]}" -q --out "$work/one/f_%04d.png"

submit() {  # chunks, array indices, folder, then sbatch options
  local chunks=$1 indices=$2 folder=$3
  shift 3
  sbatch --parsable --array="$indices" --chdir="$work/out" --output="$work/out/%x-%A_%a.out" "$@" \
    --export=ALL,SKYFORK="$cli",SKYFORK_PLUGIN="${SKYFORK_PLUGIN:?}" \
    "$source_dir/scripts/skyfork-array.sbatch" "$chunks" "${shot[@]}" --out "$work/$folder/f_%04d.png"
}
wait_gone() {  # job id: until no task of it is queued or running
  for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return
    sleep 0.1
  done
  fail "job $1 did not finish: $(squeue -h -j "$1")"
}
same_as_one() {  # folder: the same names as the one-machine render, each byte for byte
  diff <(ls -A "$work/one") <(ls -A "$work/$1") || fail "$1 holds other files than the one-machine render"
  for f in "$work/one"/*; do
    cmp -s "$f" "$work/$1/${f##*/}" || fail "$1/${f##*/} differs from the one-machine render"
  done
}

# Waits up to 30 s until a task has written three frames, counted by the
# function named; fails when it has not.
first_frames_of() {
  for _ in $(seq 600); do
    [ "$("$1")" -ge 3 ] && return 0
    sleep 0.05
  done
  return 1
}

# 1. Four tasks of two CPUs each.
job=$(submit 4 0-3 array --cpus-per-task=2)
wait_gone "$job"
same_as_one array
echo "ok: a 4-task array equals the one-machine render"

# 2. Task 1 of 3 cancelled once it has written a few frames of its chunk
# (30-59), the others left to finish; then task 1 submitted again.
mkdir "$work/cancelled"
job=$(submit 3 0-2 cancelled --cpus-per-task=1)
chunk_files() { ls "$work/cancelled" | sed -n 's/^f_\([0-9]*\)\.png$/\1/p' | awk '$1 >= 30 && $1 <= 59' | wc -l; }
first_frames_of chunk_files || fail "task 1 wrote nothing to cancel"
scancel "${job}_1"
wait_gone "$job"
kept=$(chunk_files)
[ "$kept" -lt 30 ] || fail "task 1 finished before it was cancelled; nothing was resumed"
grep -q "JobState=CANCELLED" <(scontrol show job "${job}_1") || fail "task 1 was not cancelled: $(scontrol show job "${job}_1")"
ls -A "$work/cancelled" | grep -v '^f_[0-9]\{4\}\.png$' && fail "the cancelled task left files other than frames"
for f in "$work/cancelled"/*; do
  cmp -s "$f" "$work/one/${f##*/}" || fail "${f##*/}, written before the cancel, is not whole"
done
inodes_before=$(ls -i "$work/cancelled" | sort -k2)

job=$(submit 3 1 cancelled --cpus-per-task=1)
wait_gone "$job"
same_as_one cancelled
# Frames there before the resubmission were kept, not written again.
join -1 2 -2 2 <(echo "$inodes_before") <(ls -i "$work/cancelled" | sort -k2) |
  awk '$2 != $3 { bad = 1; print "rewritten: " $1 } END { exit bad }' || fail "frames were written twice"
echo "ok: task 1 cancelled after $kept of its 30 frames, submitted again, completes the sequence"

# 3. Task 2 requeued by Slurm midway (as after a node failure or preemption):
# it starts again and finishes its chunk around the frames it had written.
mkdir "$work/requeued"
job=$(submit 3 0-2 requeued --cpus-per-task=1)
requeued_files() { ls "$work/requeued" | sed -n 's/^f_\([0-9]*\)\.png$/\1/p' | awk '$1 >= 60' | wc -l; }
first_frames_of requeued_files || true
scontrol requeue "${job}_2" || fail "scontrol requeue failed"
wait_gone "$job"
grep -q "Restarts=1" <(scontrol show job "${job}_2") || fail "task 2 was not requeued: $(scontrol show job "${job}_2")"
same_as_one requeued
echo "ok: task 2 requeued midway completes the sequence"

# 4. A task outside the chunks is refused by the script with a message.
job=$(submit 2 5 refused)
wait_gone "$job"
grep -q "array task 5 is outside the 2 chunks" "$work"/out/*"${job}_5".out || fail "an index outside the chunks was not refused"
echo "ok: an index outside the chunks is refused"
stop_daemons
trap - EXIT
rm -rf "$work"
