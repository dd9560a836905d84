#!/usr/bin/env bash
# The docs stage: the option reference of docs/cli.md against the command's
# --help, and the shell blocks the README and the docs mark as runnable, run
# as written against a build (the tests labelled "docs"). Installs the
# programs those blocks run when missing: ffmpeg, melt, GStreamer's tools
# and the elements the pages' pipelines use, Blender (python.md renders a
# frame in it; the Python stage installs it too).
#   scripts/test-docs.sh [BUILD_DIR]      (default build/dev, the dev preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

scripts/install-deps.sh ffmpeg melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  gstreamer1.0-plugins-bad blender
ctest --test-dir "$build" --output-on-failure -L docs --timeout 900
