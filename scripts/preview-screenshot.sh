#!/usr/bin/env bash
# Takes docs/preview.md's screenshot of skyfork preview (docs/skyfork-preview.png)
# with the skyfork of the build folder given (default build/dev).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
SKYFORK_PREVIEW_SETUP_ONLY=1 scripts/test-preview.sh "$build"
SKYFORK_CLI="$PWD/$build/bin/skyfork" CHROMIUM="$(command -v chromium)" NODE_PATH="$PWD/build/preview-node/node_modules" \
  node tests/preview/browser/screenshot.js docs/skyfork-preview.png
