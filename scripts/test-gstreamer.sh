#!/usr/bin/env bash
# The GStreamer stage: the native "skyfork" element in gst-inspect-1.0,
# gst-launch-1.0 pipelines, a GES project rendered by ges-launch-1.0 and
# Pitivi under Xvfb editing one, each against skyfork render (the tests
# labelled "gstreamer"), run against a build made by scripts/test.sh.
# Installs GStreamer's tools, Pitivi and Xvfb when missing.
#   scripts/test-gstreamer.sh [BUILD_DIR]      (default build/dev, the dev preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

scripts/install-deps.sh --only gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  gstreamer1.0-libav ges1.0-tools ffmpeg binutils pitivi xvfb dbus
if ! ctest --test-dir "$build" -N -L gstreamer | grep -q 'Total Tests: [1-9]'; then
  echo "error: $build has no GStreamer tests: configure with libgstreamer1.0-dev and" \
       "libgstreamer-plugins-base1.0-dev installed (scripts/install-deps.sh) and build" >&2
  exit 1
fi
ctest --test-dir "$build" --output-on-failure -L gstreamer --timeout 600
