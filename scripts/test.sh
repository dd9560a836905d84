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

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 900 -LE 'editors|openfx|farm'
scripts/test-preview.sh build/test
scripts/test-editors.sh build/test
scripts/test-openfx.sh build/test
scripts/test-farm.sh build/test
scripts/test-python.sh build/test
scripts/test-package.sh

scripts/test-nosimd.sh
[ "${SKYFORK_SKIP_CROSS:-0}" = 1 ] || scripts/test-cross.sh

if [ "${SKYFORK_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSKYFORK_SANITIZE=ON -DSKYFORK_BUILD_BENCH=OFF -DSKYFORK_BUILD_FREI0R=OFF
  cmake --build build/asan -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The leak checks below prove something only where LeakSanitizer runs (it
  # cannot under some tracers and sandboxes): a program that leaks must fail.
  printf '#include <cstdlib>\nvoid* volatile kept;\nint main() { kept = std::malloc(64); kept = nullptr; }\n' |
    clang++ -x c++ -fsanitize=address,undefined -o build/asan/lsan-canary -
  if ASAN_OPTIONS=detect_leaks=1 build/asan/lsan-canary 2>build/asan/lsan-canary.txt || ! grep -q 'LeakSanitizer: detected memory leaks' build/asan/lsan-canary.txt; then
    echo "error: LeakSanitizer is not working here; the sanitizer run would miss leaks" >&2
    exit 1
  fi
  ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 1800 -LE 'frei0r|farm'
  unset ASAN_OPTIONS UBSAN_OPTIONS

  # ThreadSanitizer over the renderer's parallel paths: the command's worker
  # threads (its tests run the sanitized command), sessions side by side,
  # the preview page's renders cancelled by newer ones, and frames on the
  # host's threads.
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSKYFORK_TSAN=ON -DSKYFORK_BUILD_BENCH=OFF -DSKYFORK_BUILD_FREI0R=OFF
  cmake --build build/tsan -j "$jobs"
  # clang 14's ThreadSanitizer cannot always map its shadow memory under this
  # kernel's address randomisation ("ThreadSanitizer failed to allocate ...
  # errno: 12", at random): its programs run without randomisation.
  tsan_run=(env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1)
  setarch "$(uname -m)" -R true 2>/dev/null && tsan_run=(setarch "$(uname -m)" -R "${tsan_run[@]}")
  "${tsan_run[@]}" ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 1800 \
    -L 'api|cli|standalone|openfx|preview'
  # The effect's frames spread over the host's threads.
  "${tsan_run[@]}" ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 1800 -R '^Threads\.'
fi
if [ "${SKYFORK_SKIP_FUZZ:-0}" != 1 ]; then
  FUZZ_BUILD_DIR=build/fuzz scripts/fuzz.sh "${SKYFORK_FUZZ_SECONDS:-30}"
fi
echo "All tests passed."
