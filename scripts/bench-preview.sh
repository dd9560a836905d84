#!/usr/bin/env bash
# How fast skyfork preview answers the hand, measured in chromium (see
# bench/preview/preview_bench.js): a slider change on a 1080p default frame
# to the picture on screen, as a draft and at full size, and pictures per
# second while dragging the origin over a heavy 2160p frame. Uses the skyfork
# of the build folder given (default build/dev); installs what
# scripts/test-preview.sh installs. ROUNDS and DRAG_SECONDS set the lengths.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
# The browser stage's installs and build, without its tests.
SKYFORK_PREVIEW_SETUP_ONLY=1 scripts/test-preview.sh "$build"
SKYFORK_CLI="$PWD/$build/bin/skyfork" CHROMIUM="$(command -v chromium)" NODE_PATH="$PWD/build/preview-node/node_modules" \
  node bench/preview/preview_bench.js
