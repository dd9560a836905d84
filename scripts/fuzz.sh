#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (the plug-in too) and runs each
# for a bounded time, targets side by side.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs among effect, values, png,
# catalogue (default all). Each run starts from the seeds in
# fuzz/corpus/<target>/ plus what earlier runs found, kept in
# build/fuzz/corpus/<target>/ (never in the repository). A finding stops the
# script with a non-zero exit; its input is in build/fuzz/artifacts/<target>/
# and replays with: build/fuzz/bin/fuzz_<target> <that file>.
# The build is the fuzz preset's (cmake --preset fuzz); FUZZ_BUILD_DIR puts
# it in another folder. FUZZ_JOBS runs that many fuzzing processes per target
# at once (default 1). FUZZ_PARALLEL targets run side by side (default: one
# per CPU this process may use, divided by FUZZ_JOBS), so that each target
# still gets SECONDS of a CPU of its own and the run takes less wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang with its libFuzzer and sanitizer runtimes.
scripts/install-deps.sh clang libclang-rt-14-dev

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(effect values png catalogue)
build=$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")
seeds=$PWD/fuzz/corpus
jobs=${FUZZ_JOBS:-1}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Per input: 2 GiB of memory, 2 minutes (a frame at the heaviest values takes
# seconds under the sanitizers); longer is a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cpus=$(nproc)
side_by_side=${FUZZ_PARALLEL:-$((cpus / jobs > 0 ? cpus / jobs : 1))}

# One target's run; its verdict goes to its .result file and its exit status.
fuzz_one() {
  local t=$1
  local corpus="$build/corpus/$t" artifacts="$build/artifacts/$t/" log="$build/fuzz_$t.log"
  mkdir -p "$corpus" "$artifacts"
  local parallel=() rc runs
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  # Each target runs in its own folder under the build (with -jobs every
  # process logs to fuzz-N.log there), so runs side by side keep apart.
  local work="$build/run/$t"
  rm -rf "$work" && mkdir -p "$work"
  set +e
  (cd "$work" && "$build/bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=120 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "${parallel[@]}" "$corpus" "$seeds/$t") >"$log" 2>&1
  rc=$?
  set -e
  for extra in "$work"/fuzz-*.log; do [ -e "$extra" ] && cat "$extra" >>"$log"; done
  rm -rf "$work"
  runs=$({ grep -o 'stat::number_of_executed_units: [0-9]*' "$log" || true; } | awk '{s += $2} END {print s + 0}')
  if [ $rc -ne 0 ]; then
    { echo "fuzz_$t: FINDING after $runs executions (exit $rc); input in $artifacts, log $log"
      grep -E 'ERROR|SUMMARY|fuzz:|runtime error' "$log" | head -20 || true; } >"$build/fuzz_$t.result"
    return 1
  fi
  echo "fuzz_$t: $runs executions in ${seconds} s, no finding" >"$build/fuzz_$t.result"
}

status=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$side_by_side" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  rm -f "$build/fuzz_$t.result"
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
# The verdicts in the targets' order; a finding's to standard error.
for t in "${targets[@]}"; do
  result=$build/fuzz_$t.result
  if [ ! -f "$result" ]; then
    echo "fuzz_$t: did not run to the end (log $build/fuzz_$t.log)" >&2
    status=1
  elif grep -q FINDING "$result"; then
    cat "$result" >&2
  else
    cat "$result"
  fi
done
exit $status
