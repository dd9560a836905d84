#!/usr/bin/env bash
# The test command: every stage in turn, each installing its own tools when
# missing (docs/testing.md says what each proves). First the format check
# and the dev preset's build and its suite, then the browser, editors,
# OpenFX, farm, Python and package stages against that build, then the tests
# again with only the scalar stamp kernels, the effect's tests built for
# arm64 under qemu-user, the sanitizers, and each fuzz target for a bounded
# time (SKYFORK_FUZZ_SECONDS, default 30). SKYFORK_SKIP_CROSS=1,
# SKYFORK_SKIP_SANITIZERS=1 or SKYFORK_SKIP_FUZZ=1 leave those stages out.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The format check first: it takes a second, and a misformatted file stops
# the run before the long stages.
scripts/install-deps.sh --only clang-format git
scripts/check-format.sh

# The build's packages, and the hosts the suite runs the adapter and the
# command's footage through.
scripts/install-deps.sh ffmpeg melt

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs" -LE 'editors|openfx|farm'
scripts/test-preview.sh build/dev
scripts/test-web.sh build/dev
scripts/test-editors.sh build/dev
scripts/test-openfx.sh build/dev
scripts/test-farm.sh build/dev
scripts/test-python.sh build/dev
scripts/test-package.sh

scripts/test-nosimd.sh
[ "${SKYFORK_SKIP_CROSS:-0}" = 1 ] || scripts/test-cross.sh

[ "${SKYFORK_SKIP_SANITIZERS:-0}" = 1 ] || scripts/test-sanitizers.sh
if [ "${SKYFORK_SKIP_FUZZ:-0}" != 1 ]; then
  scripts/fuzz.sh "${SKYFORK_FUZZ_SECONDS:-30}"
fi
echo "All tests passed."
