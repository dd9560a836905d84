#!/usr/bin/env bash
# The effect built for 64-bit Arm and tested under qemu-user: the unit and
# plug-in tests (golden frames included), so that the portable vector
# kernels and every result are checked on a processor without the x86 paths.
# Installs its cross compiler, qemu and the arm64 libraries when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

packages=(g++-aarch64-linux-gnu qemu-user libgtest-dev:arm64 libgmock-dev:arm64 libpng-dev:arm64
  libdeflate-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # As scripts/install-deps.sh: on a CI machine, no sync after each file.
  unsafe_io=()
  [ "${CI:-}" = true ] && unsafe_io=(-o Dpkg::Options::=--force-unsafe-io)
  dpkg --print-foreign-architectures | grep -qx arm64 || "${as_root[@]}" dpkg --add-architecture arm64
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${unsafe_io[@]}" "${missing[@]}"
fi

jobs=${SKYFORK_JOBS:-$(nproc)}
build=build/cross-arm64
cmake --preset cross-arm64
# Only what the unit and plug-in tests need.
targets=$(cmake --build "$build" --target help | sed -n 's/^\(\(unit\|plugin\)_[a-z_]*_test\|skyfork_plugin\|skyfork_alloc_fault\): .*/\1/p')
cmake --build --preset cross-arm64 -j "$jobs" --target $targets
# Under this qemu-user a program's second thread never starts (a bare
# std::thread hangs), so the tests of frames on several threads stay on the
# native stages.
ctest --preset cross-arm64 -j "$jobs" -L 'unit|plugin' -E '^Threads\.'
