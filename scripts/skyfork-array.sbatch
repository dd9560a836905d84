#!/bin/bash
# A sequence split over a Slurm job array: array task K of 0..N-1 renders
# chunk K/N of the frames with "skyfork render".
#
#   sbatch --array=0-7 --cpus-per-task=4 skyfork-array.sbatch 8 \
#       --preset storm.json --frames 0-239 --out /shared/shot/f_%04d.png
#
# The first argument is N, the number of chunks (the array's size); the rest
# goes to "skyfork render" as it is. Frames already written are kept
# (--skip-existing), so the array, or any task of it, may be requeued or
# submitted again and finishes with every frame written once:
#
#   sbatch --array=3 --cpus-per-task=4 skyfork-array.sbatch 8 ...the same arguments...
#
# A task renders as many frames at once as it has CPUs, one thread each,
# unless --jobs or --threads is given. SKYFORK names the command (default:
# skyfork on PATH). Exit codes are the renderer's: 143 for a task cancelled
# by scancel (SIGTERM), after which it has left only whole frames.
#SBATCH --job-name=skyfork
#SBATCH --requeue
#SBATCH --open-mode=append
set -euo pipefail

usage() {
  echo "skyfork-array: $1" >&2
  echo "usage: sbatch --array=0-N-1 skyfork-array.sbatch N RENDER-OPTIONS... --out FRAME_%04d.png" >&2
  exit 2
}

[ $# -ge 1 ] || usage "no number of chunks given"
chunks=$1
shift
[[ $chunks =~ ^[1-9][0-9]{0,8}$ ]] || usage "the number of chunks must be a whole number from 1, not \"$chunks\""
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || usage "not run as a task of a job array: submit it with sbatch --array"
task=$SLURM_ARRAY_TASK_ID
[[ $task =~ ^[0-9]{1,9}$ ]] ||
  usage "SLURM_ARRAY_TASK_ID \"$task\" is not an array task index: submit with sbatch --array=0-$((chunks - 1))"
((10#$task < chunks)) ||
  usage "array task $task is outside the $chunks chunks: use --array=0-$((chunks - 1))"

parallel=(--jobs "${SLURM_CPUS_PER_TASK:-1}" --threads 1)
for arg in "$@"; do
  case $arg in -j | -j* | --jobs | --jobs=* | --threads | --threads=*) parallel=() ;; esac
done

exec "${SKYFORK:-skyfork}" render --chunk "$((10#$task))/$chunks" --skip-existing --quiet \
  "${parallel[@]}" "$@"
