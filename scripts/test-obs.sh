#!/usr/bin/env bash
# The OBS stage: the filter module in libobs (its registration, defaults and
# properties view, nothing of OBS's kept) and OBS Studio itself under Xvfb
# with Mesa's software OpenGL recording two media sources that carry the
# filter, every frame against skyfork render (the tests labelled "obs"), run
# against a build made by scripts/test.sh. Installs OBS and Xvfb when missing.
#   scripts/test-obs.sh [BUILD_DIR]      (default build/dev, the dev preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

scripts/install-deps.sh --only obs-studio xvfb xdotool dbus libgl1-mesa-dri ffmpeg binutils
if ! ctest --test-dir "$build" -N -L obs | grep -q 'Total Tests: [1-9]'; then
  echo "error: $build has no OBS tests: configure with libobs-dev installed (scripts/install-deps.sh) and build" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure -L obs --timeout 600
