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
# The preset sets ASAN_OPTIONS and UBSAN_OPTIONS: leaks and undefined behaviour
# fail a test. The editors and the frei0r tests' ffmpeg and melt cannot load
# a sanitized adapter (they are not instrumented); the adapter's own tests and
# frei0r's harness run.
ctest --preset asan -j "$jobs" -LE 'editors|farm|docs'

cmake --preset tsan
# Only what the runs below use: their tests' executables (which bring the
# plug-in, the command and the fixtures they load) and what
# tests/openfx/bundle_test.sh installs. The asan build above has already
# compiled every target with clang.
targets=$(cmake --build build/tsan --target help |
  sed -n 's/^\(\(api\|cli\|standalone\|openfx\|preview\)_[a-z0-9_]*_test\|plugin_threads_test\|skyfork_python\): .*/\1/p')
# shellcheck disable=SC2086  # one target a word
cmake --build --preset tsan -j "$jobs" --target $targets
# clang 14's ThreadSanitizer cannot always map its shadow memory under this
# kernel's address randomisation ("ThreadSanitizer failed to allocate ...
# errno: 12", at random): its programs run without randomisation.
tsan_run=()
setarch "$(uname -m)" -R true 2>/dev/null && tsan_run=(setarch "$(uname -m)" -R)
"${tsan_run[@]}" ctest --preset tsan -j "$jobs" -L 'api|cli|standalone|openfx|preview'
# The effect's frames spread over the host's threads.
"${tsan_run[@]}" ctest --preset tsan -j "$jobs" -R '^Threads\.'
