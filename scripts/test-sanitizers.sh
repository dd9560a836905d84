#!/usr/bin/env bash
# The sanitizer stage: the suite built with clang under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (the asan preset), then the
# parallel renderer's tests under ThreadSanitizer (the tsan preset): the
# command's worker threads (its tests run the sanitized command), sessions
# side by side, the preview page's renders cancelled by newer ones, and
# frames on the host's threads. Installs clang and the suite's tools when
# missing. SKYFORK_JOBS sets the parallel jobs (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SKYFORK_JOBS:-$(nproc)}

scripts/install-deps.sh clang libclang-rt-14-dev ffmpeg melt libgstreamer1.0-0 git

cmake --preset asan
cmake --build --preset asan -j "$jobs"
# The leak checks below prove something only where LeakSanitizer runs (it
# cannot under some tracers and sandboxes): a program that leaks must fail.
printf '#include <cstdlib>\nvoid* volatile kept;\nint main() { kept = std::malloc(64); kept = nullptr; }\n' |
  clang++ -x c++ -fsanitize=address,undefined -o build/asan/lsan-canary -
if ASAN_OPTIONS=detect_leaks=1 build/asan/lsan-canary 2>build/asan/lsan-canary.txt ||
  ! grep -q 'LeakSanitizer: detected memory leaks' build/asan/lsan-canary.txt; then
  echo "error: LeakSanitizer is not working here; the sanitizer run would miss leaks" >&2
  exit 1
fi
# frei0r's own plug-in harness (frei0r-run), built sanitized by its test over
# the sanitized adapter: its source is fetched at a release tag into
# build/third_party, never kept in the tree; without a network the test skips.
# A copy beside the checkout (../shared/third_party/frei0r-*, as OpenFX's and
# MLT's; SKYFORK_SHARED_DIR overrides it) is used first, for machines that
# reach no GitHub.
shared=${SKYFORK_SHARED_DIR:-$(pwd)/../shared}
frei0r_src=$(ls -d "$shared"/third_party/frei0r-*/ 2>/dev/null | head -n 1 || true)
if [ -z "$frei0r_src" ] || [ ! -f "$frei0r_src/test/frei0r-run.c" ]; then
  frei0r_src=build/third_party/frei0r
  if [ ! -f "$frei0r_src/test/frei0r-run.c" ]; then
    rm -rf "$frei0r_src"
    git clone -q --depth 1 --branch v3.4.3 https://github.com/dyne/frei0r "$frei0r_src" ||
      echo "frei0r's source could not be fetched: its harness test will skip" >&2
  fi
fi
export SKYFORK_FREI0R_SOURCE=$(realpath -m "$frei0r_src")
# The preset sets ASAN_OPTIONS and UBSAN_OPTIONS: leaks and undefined behaviour
# fail a test. The editors and the frei0r tests' ffmpeg and melt cannot load
# a sanitized adapter (they are not instrumented); the adapter's own tests and
# frei0r's harness run.
ctest --preset asan -j "$jobs" -LE 'editors|farm|docs'

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
# clang 14's ThreadSanitizer cannot always map its shadow memory under this
# kernel's address randomisation ("ThreadSanitizer failed to allocate ...
# errno: 12", at random): its programs run without randomisation.
tsan_run=()
setarch "$(uname -m)" -R true 2>/dev/null && tsan_run=(setarch "$(uname -m)" -R)
"${tsan_run[@]}" ctest --preset tsan -j "$jobs" -L 'api|cli|standalone|openfx|preview'
# The effect's frames spread over the host's threads.
"${tsan_run[@]}" ctest --preset tsan -j "$jobs" -R '^Threads\.'
