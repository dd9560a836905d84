#!/usr/bin/env bash
# scripts/skyfork-array.sbatch as a Slurm array task runs it, without Slurm:
# a task index that is no whole number, or outside the chunks, is refused
# with the script's own message (never the shell's "integer expression
# expected") before anything renders; a good one renders its chunk.
set -euo pipefail
cli=${SKYFORK_CLI:?}
script=${SKYFORK_SOURCE_DIR:?}/scripts/skyfork-array.sbatch
work=$(mktemp -d "${TMPDIR:-/tmp}/sf.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# task index | what the script must say
while IFS='|' read -r task says; do
  status=0
  SKYFORK=$cli SLURM_ARRAY_TASK_ID=$task bash "$script" 8 --size 16x16 --frames 0-7 \
    --out "$work/f_%02d.png" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "task \"$task\": exit $status, not 2: $(cat "$work/err")"
  grep -qF "skyfork-array: $says" "$work/err" || fail "task \"$task\" did not say \"$says\": $(cat "$work/err")"
  ! grep -q "expression" "$work/err" || fail "task \"$task\": the shell's own error: $(cat "$work/err")"
  [ -z "$(ls "$work" | grep -v -e '^out$' -e '^err$')" ] || fail "task \"$task\" wrote $(ls "$work")"
done <<'CASES'
abc|SLURM_ARRAY_TASK_ID "abc" is not an array task index
3x|SLURM_ARRAY_TASK_ID "3x" is not an array task index
-1|SLURM_ARRAY_TASK_ID "-1" is not an array task index
 2|SLURM_ARRAY_TASK_ID " 2" is not an array task index
99999999999999999999|SLURM_ARRAY_TASK_ID "99999999999999999999" is not an array task index
8|array task 8 is outside the 8 chunks
|not run as a task of a job array
CASES
echo "ok: bad task indices are refused by the script"

SKYFORK=$cli SLURM_ARRAY_TASK_ID=03 bash "$script" 8 --size 16x16 --frames 0-7 --out "$work/f_%02d.png" ||
  fail "task 03 failed"
[ "$(ls "$work" | grep '^f_')" = "f_03.png" ] || fail "task 03 wrote $(ls "$work" | grep '^f_' | xargs)"
echo "ok: task 03 renders chunk 3 of 8"
