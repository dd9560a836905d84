#!/usr/bin/env bash
# The browser tests of skyfork preview: Debian's chromium driven by
# playwright-core from npm, against the skyfork of a build folder (the one
# given, default build/dev, the dev preset's; built first when missing). Installs chromium,
# node and playwright-core when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
playwright_version=1.66.1

# Debian's npm only where no npm came with node (NodeSource's node has its own).
extra=(chromium ffmpeg)
command -v node >/dev/null || extra+=(nodejs)
command -v npm >/dev/null || extra+=(npm)
scripts/install-deps.sh "${extra[@]}"

if [ ! -x "$build/bin/skyfork" ]; then
  cmake --preset dev -B "$build"
  cmake --build "$build" -j "$(nproc)" --target skyfork_cli
fi

node_dir=build/preview-node
if ! grep -qs "\"version\": \"$playwright_version\"" "$node_dir/node_modules/playwright-core/package.json"; then
  mkdir -p "$node_dir"
  npm install --no-save --no-audit --no-fund --prefix "$node_dir" "playwright-core@$playwright_version"
fi

[ "${SKYFORK_PREVIEW_SETUP_ONLY:-0}" = 1 ] && exit 0
SKYFORK_CLI="$PWD/$build/bin/skyfork" CHROMIUM="$(command -v chromium)" NODE_PATH="$PWD/$node_dir/node_modules" \
  node --test tests/preview/browser/
