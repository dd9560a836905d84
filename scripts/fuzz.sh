#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (the plug-in too) and runs each
# for a bounded time.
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
# at once (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

# clang with its libFuzzer and sanitizer runtimes.
scripts/install-deps.sh clang libclang-rt-14-dev

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(effect values png catalogue)
build=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${FUZZ_JOBS:-1}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# Per input: 2 GiB of memory, 2 minutes (a frame at the heaviest values takes
# seconds under the sanitizers); longer is a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t" artifacts="$build/artifacts/$t/" log="$build/fuzz_$t.log"
  mkdir -p "$corpus" "$artifacts"
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  set +e
  # Run in the build folder: with -jobs each process logs to fuzz-N.log there.
  (cd "$build" && "bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=120 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="artifacts/$t/" "${parallel[@]}" \
    "corpus/$t" "$OLDPWD/fuzz/corpus/$t") >"$log" 2>&1
  rc=$?
  set -e
  for extra in "$build"/fuzz-*.log; do [ -e "$extra" ] && cat "$extra" >>"$log" && rm -f "$extra"; done
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
  if [ $rc -ne 0 ]; then
    echo "fuzz_$t: FINDING after $runs executions (exit $rc); input in $artifacts, log $log" >&2
    grep -E 'ERROR|SUMMARY|fuzz:|runtime error' "$log" | head -20 >&2 || true
    status=1
  else
    echo "fuzz_$t: $runs executions in ${seconds} s, no finding"
  fi
done
exit $status
