#!/usr/bin/env bash
# The test command: every stage in turn, each installing its own tools when
# missing (docs/testing.md says what each proves). First the format check
# and the dev preset's build and its suite, then the browser, web, editors,
# GStreamer, OBS, docs, OpenFX, farm, Python and package stages against that
# build, then the tests again with only the scalar stamp kernels, the
# effect's tests built for arm64 under qemu-user, the sanitizers, and each
# fuzz target for a bounded time (SKYFORK_FUZZ_SECONDS, default 30). SKYFORK_SKIP_CROSS=1,
# SKYFORK_SKIP_SANITIZERS=1 or SKYFORK_SKIP_FUZZ=1 leave those stages out.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each stage's wall time, listed when the run ends (a failed one too), to
# show where the minutes go.
timings=() current="" started=0
stage() {  # stage NAME COMMAND...
  current=$1 started=$SECONDS
  shift
  echo "== stage $current" >&2
  "$@"
  timings+=("$(printf '%-11s %3d:%02d' "$current" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)))")
  current=""
}
report() {
  echo "== wall time of each stage (minutes:seconds)" >&2
  for line in "${timings[@]}"; do echo "   $line" >&2; done
  if [ -n "$current" ]; then
    printf '   %-11s %3d:%02d  FAILED\n' "$current" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) >&2
  fi
  printf '   %-11s %3d:%02d\n' total $((SECONDS / 60)) $((SECONDS % 60)) >&2
}
# The package stage's fresh Debian root is made in the background from
# before the build: mostly downloads and unpacking, which overlap the
# compiling. A run that ends before that stage stops it.
export SKYFORK_PACKAGE_ROOT=$PWD/build/package-root
stop_root() {
  if [ -e "$SKYFORK_PACKAGE_ROOT/pid" ] && [ ! -e "$SKYFORK_PACKAGE_ROOT/done" ]; then
    kill "$(cat "$SKYFORK_PACKAGE_ROOT/pid")" 2>/dev/null || true
  fi
}
trap 'stop_root; report' EXIT
build() {
  # The build's packages, and the hosts the suite runs the adapter and the
  # command's footage through (GStreamer's library: the adapter's tests in
  # a GStreamer process).
  scripts/install-deps.sh ffmpeg melt libgstreamer1.0-0
  cmake --preset dev
  cmake --build --preset dev -j "$jobs"
}
format() {
  scripts/install-deps.sh --only clang-format git
  scripts/check-format.sh
}

# The format check first: it takes a second, and a misformatted file stops
# the run before the long stages.
stage format format
scripts/test-package.sh --make-root "$SKYFORK_PACKAGE_ROOT"
stage build build
stage suite ctest --preset dev -j "$jobs" -LE 'editors|openfx|farm|docs|gstreamer|obs'
stage preview scripts/test-preview.sh build/dev
stage web scripts/test-web.sh build/dev
stage editors scripts/test-editors.sh build/dev
stage gstreamer scripts/test-gstreamer.sh build/dev
stage obs scripts/test-obs.sh build/dev
stage docs scripts/test-docs.sh build/dev
stage openfx scripts/test-openfx.sh build/dev
stage farm scripts/test-farm.sh build/dev
stage python scripts/test-python.sh build/dev
stage package scripts/test-package.sh
stage nosimd scripts/test-nosimd.sh
[ "${SKYFORK_SKIP_CROSS:-0}" = 1 ] || stage cross scripts/test-cross.sh
[ "${SKYFORK_SKIP_SANITIZERS:-0}" = 1 ] || stage sanitizers scripts/test-sanitizers.sh
[ "${SKYFORK_SKIP_FUZZ:-0}" = 1 ] || stage fuzz scripts/fuzz.sh "${SKYFORK_FUZZ_SECONDS:-30}"
echo "All tests passed."
