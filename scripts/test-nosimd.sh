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
build=build/nosimd
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYFORK_SIMD=OFF \
  -DSKYFORK_BUILD_BENCH=OFF -DSKYFORK_BUILD_FREI0R=OFF
targets=$(cmake --build "$build" --target help |
  sed -n 's/^\(\(unit\|plugin\|api\)_[a-z_]*_test\|skyfork_plugin\|skyfork_alloc_fault\): .*/\1/p')
cmake --build "$build" -j "$jobs" --target $targets
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 -L 'unit|plugin|api'
