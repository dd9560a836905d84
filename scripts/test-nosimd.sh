#!/usr/bin/env bash
# The effect built with only the literal scalar stamp kernels
# (SKYFORK_SIMD=OFF) against the tests that look at its frames: the unit
# tests, the plug-in's (golden frames, threads) and the front-end API's. The
# frames must not depend on the vector paths. Every other test's frames come
# from the same plug-in: `ctest --test-dir build/nosimd` after a full build
# runs them all the same.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SKYFORK_JOBS:-$(nproc)}
scripts/install-deps.sh
build=build/nosimd
cmake --preset nosimd
targets=$(cmake --build "$build" --target help |
  sed -n 's/^\(\(unit\|plugin\|api\)_[a-z_]*_test\|skyfork_plugin\|skyfork_alloc_fault\): .*/\1/p')
cmake --build --preset nosimd -j "$jobs" --target $targets
ctest --preset nosimd -j "$jobs" -L 'unit|plugin|api'
