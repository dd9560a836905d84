#!/usr/bin/env bash
# The browser tests of skyfork preview: Debian's chromium driven by
# playwright-core from npm, against the skyfork of a build folder (the one
# given, default build/test; built first when missing). Installs chromium,
# node and playwright-core when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
playwright_version=1.66.1

need=()
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}" >&2
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: need root or sudo to install ${need[*]}" >&2; exit 1; }
    as_root=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
fi

if [ ! -x "$build/bin/skyfork" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)" --target skyfork_cli
fi

node_dir=build/preview-node
if [ "$(cat "$node_dir/node_modules/playwright-core/package.json" 2>/dev/null | grep -o "\"version\": \"$playwright_version\"")" = "" ]; then
  mkdir -p "$node_dir"
  npm install --no-save --no-audit --no-fund --prefix "$node_dir" "playwright-core@$playwright_version"
fi

[ "${SKYFORK_PREVIEW_SETUP_ONLY:-0}" = 1 ] && exit 0
SKYFORK_CLI="$PWD/$build/bin/skyfork" CHROMIUM="$(command -v chromium)" NODE_PATH="$PWD/$node_dir/node_modules" \
  node --test tests/preview/browser/
