#!/usr/bin/env bash
# The WebAssembly stage: the web module and its package built with Debian's
# emscripten (the wasm preset, build/wasm), then its tests under Node
# (the effect's tests of its vector paths, through ctest; tests/web/):
# frames byte for byte those of tests/golden and of the
# skyfork command of a native build folder (the one given, default
# build/dev; built first when missing), the package's API and refusals, and
# the playground page in Debian's chromium through playwright-core.
# Installs emscripten, esbuild, GoogleTest's sources, tsc, chromium, ffmpeg,
# pngjs and playwright-core when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/dev}
playwright_version=1.66.1
pngjs_version=7.0.0

extra=(emscripten esbuild googletest node-typescript chromium ffmpeg)
command -v node >/dev/null || extra+=(nodejs)
command -v npm >/dev/null || extra+=(npm)
scripts/install-deps.sh "${extra[@]}"

node_dir=build/web-node
want="pngjs@$pngjs_version playwright-core@$playwright_version"
if [ "$(cat "$node_dir/installed" 2>/dev/null)" != "$want" ]; then
  mkdir -p "$node_dir"
  npm install --no-save --no-audit --no-fund --prefix "$node_dir" $want
  echo "$want" > "$node_dir/installed"
fi

[ "${SKYFORK_WEB_SETUP_ONLY:-0}" = 1 ] && exit 0

if [ ! -x "$native/bin/skyfork" ]; then
  cmake --preset dev -B "$native"
  cmake --build "$native" -j "$(nproc)" --target skyfork_cli skyfork_plugin
fi
cmake --preset wasm
cmake --build --preset wasm -j "$(nproc)"
# The effect's vector-path tests, built for WebAssembly, under Node.
ctest --preset wasm -j "$(nproc)"

SKYFORK_WEB_PACKAGE="$PWD/build/wasm/web/package" SKYFORK_WEB_PLAYGROUND="$PWD/build/wasm/web/playground" \
  SKYFORK_CLI="$(realpath "$native/bin/skyfork")" CHROMIUM="$(command -v chromium)" NODE_PATH="$PWD/$node_dir/node_modules" \
  node --test tests/web/
