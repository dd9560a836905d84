#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, when missing;
# packages named as arguments too (a stage's own, such as the editors').
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libpng-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  frei0r-plugins-dev ffmpeg melt
  libcpp-httplib-dev
  slurm-wlm munge python3-distributed python3-yaml
  libexpat1-dev libavformat-dev libavfilter-dev libavdevice-dev libswscale-dev libswresample-dev libglib2.0-dev libxml2-dev
  python3-dev python3-pybind11 python3-numpy python3-pytest python3-pil python3-matplotlib python3-setuptools python3-wheel python3-venv blender
  debhelper dh-python help2man lintian mmdebstrap
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "error: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
