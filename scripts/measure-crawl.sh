#!/usr/bin/env bash
# Measures how far the bolt moves between frames for a given step of
# "Conductivity State" per frame: for each lightning type and step, the share
# of one frame's core that lies within 4 pixels of the next frame's core
# (averaged both ways and over four starting states). 1 is the same bolt; the
# last column (a step of 50) is the share two unrelated bolts have by chance.
# The rule of thumb of docs/cli.md and docs/lightning-types.md comes from this.
# Needs a built skyfork (SKYFORK=path, default build/dev/bin/skyfork), ffmpeg
# and Debian's python3-numpy.
set -euo pipefail
cd "$(dirname "$0")/.."
skyfork=${SKYFORK:-build/dev/bin/skyfork}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 "$OLDPWD/scripts/measure_crawl.py" "$OLDPWD/$skyfork" \
  Direction Strike Breaking Bouncey Omni Anywhere Vertical "Two-Way Strike"
