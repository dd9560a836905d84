#!/usr/bin/env bash
# The whole suite against a build with only the literal scalar stamp
# kernels (SKYFORK_SIMD=OFF): the frames must not depend on the vector paths.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SKYFORK_JOBS:-$(nproc)}
build=build/nosimd
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYFORK_SIMD=OFF -DSKYFORK_BUILD_BENCH=OFF \
  -DSKYFORK_BUILD_PYTHON=OFF
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
