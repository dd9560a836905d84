#!/usr/bin/env bash
# The editors stage: Kdenlive, Shotcut and GStreamer hosting the frei0r
# adapter (the tests labelled "editors"), run against a build made by
# scripts/test.sh. Installs the applications and Xvfb when missing.
#   scripts/test-editors.sh [BUILD_DIR]      (default build/dev, the dev preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

scripts/install-deps.sh kdenlive shotcut gstreamer1.0-plugins-bad gstreamer1.0-tools xvfb xdotool dbus ffmpeg melt \
  python3-gi gir1.2-gstreamer-1.0 qtdeclarative5-dev-tools qml-module-qttest
# The descriptions are written at build time; make sure they are current.
cmake --build "$build" --target skyfork_editor_descriptions
ctest --test-dir "$build" --output-on-failure -L editors --timeout 600
