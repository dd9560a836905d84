#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test,
# builds the Debian packages and tries them in a fresh Debian root
# (scripts/test-package.sh), then runs the tests again with only the scalar
# stamp kernels, the effect's tests built for arm64 under qemu-user, the
# whole suite under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, the parallel renderer's tests under ThreadSanitizer, and
# each fuzz target for a bounded time (SKYFORK_FUZZ_SECONDS, default 30).
# SKYFORK_SKIP_CROSS=1, SKYFORK_SKIP_SANITIZERS=1 or SKYFORK_SKIP_FUZZ=1 leave
# those stages out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs" -LE 'editors|openfx|farm'
scripts/test-preview.sh build/dev
scripts/test-web.sh build/dev
scripts/test-editors.sh build/dev
scripts/test-openfx.sh build/dev
scripts/test-farm.sh build/dev
scripts/test-python.sh build/dev
scripts/test-package.sh

scripts/test-nosimd.sh
[ "${SKYFORK_SKIP_CROSS:-0}" = 1 ] || scripts/test-cross.sh

if [ "${SKYFORK_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$jobs"
  # The leak checks below prove something only where LeakSanitizer runs (it
  # cannot under some tracers and sandboxes): a program that leaks must fail.
  printf '#include <cstdlib>\nvoid* volatile kept;\nint main() { kept = std::malloc(64); kept = nullptr; }\n' |
    clang++ -x c++ -fsanitize=address,undefined -o build/asan/lsan-canary -
  if ASAN_OPTIONS=detect_leaks=1 build/asan/lsan-canary 2>build/asan/lsan-canary.txt || ! grep -q 'LeakSanitizer: detected memory leaks' build/asan/lsan-canary.txt; then
    echo "error: LeakSanitizer is not working here; the sanitizer run would miss leaks" >&2
    exit 1
  fi
  # The preset sets ASAN_OPTIONS and UBSAN_OPTIONS: leaks and undefined behaviour fail a test.
  ctest --preset asan -j "$jobs" -LE 'frei0r|farm'

  # ThreadSanitizer over the renderer's parallel paths: the command's worker
  # threads (its tests run the sanitized command), sessions side by side,
  # the preview page's renders cancelled by newer ones, and frames on the
  # host's threads.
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
fi
if [ "${SKYFORK_SKIP_FUZZ:-0}" != 1 ]; then
  scripts/fuzz.sh "${SKYFORK_FUZZ_SECONDS:-30}"
fi
echo "All tests passed."
