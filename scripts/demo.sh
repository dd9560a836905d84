#!/usr/bin/env bash
# The main job: installs what is missing, builds, renders the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSKYFORK_BUILD_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target skyfork_cli skyfork_plugin
build/release/bin/skyfork demo -y "$@"
