#!/usr/bin/env bash
# The main job: installs what building the skyfork command needs (and ffmpeg
# when --animate asks for a video), builds the demo preset, renders the
# built-in demo. Arguments go to `skyfork demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
tools=()
for arg in "$@"; do
  [ "$arg" = --animate ] && tools=(ffmpeg)
done
scripts/install-deps.sh --command "${tools[@]}"
cmake --preset demo
cmake --build --preset demo -j "$(nproc)" --target skyfork_cli skyfork_plugin
build/demo/bin/skyfork demo -y "$@"
