#!/usr/bin/env bash
# The shell blocks the README and the docs mark as runnable run as written,
# against this build as if it were installed: the command on PATH, ffmpeg,
# melt and GStreamer finding its frei0r filter, GStreamer its element,
# Python its module. A block
# whose programs are missing is skipped, saying so (scripts/test-docs.sh
# installs them).
#   commands_test.sh [PAGE...]   (default: the pages the docs stage runs)
# SKYFORK_OFX_MELT names a melt with MLT's OpenFX module, put first on PATH
# for docs/openfx.md (the OpenFX stage runs that page so).
set -euo pipefail
source_dir=${SKYFORK_SOURCE_DIR:?} build=${SKYFORK_BUILD_DIR:?}
for built in "$build/frei0r-1/skyfork.so" "$build/gstreamer-1.0/libgstskyfork.so" "$build/python/skyfork/__init__.py"; do
  [ -e "$built" ] || { echo "$built is not built here: the pages' commands need every front-end"; exit 77; }
done
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT
export PATH="$build/bin:$PATH" FREI0R_PATH="$build/frei0r-1" PYTHONPATH="$build/python"
export GST_PLUGIN_PATH="$build/gstreamer-1.0"
export GST_REGISTRY="$work/gst-registry.bin" HOME="$work"
if [ -n "${SKYFORK_OFX_MELT:-}" ]; then
  [ -x "$SKYFORK_OFX_MELT" ] || { echo "$SKYFORK_OFX_MELT is not built: scripts/test-openfx.sh builds it"; exit 77; }
  [ -d "$build/ofx" ] || { echo "$build/ofx is not built here: configure with OpenFX's sources"; exit 77; }
  PATH="$(dirname "$SKYFORK_OFX_MELT"):$PATH"
fi
pages=("$@")
[ ${#pages[@]} -gt 0 ] || pages=(README.md docs/cli.md docs/frei0r.md docs/gstreamer.md docs/host-api.md
  docs/install.md docs/lightning-types.md docs/obs.md docs/performance.md docs/preview.md docs/python.md docs/testing.md
  docs/web.md)
cd "$source_dir"
exec /usr/bin/python3 scripts/run-doc-commands.py "${pages[@]}"
