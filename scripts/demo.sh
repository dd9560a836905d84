#!/usr/bin/env bash
# The main job: installs what is missing, builds, renders the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target skyfork_cli skyfork_plugin
build/release/bin/skyfork demo -y "$@"
