#!/usr/bin/env bash
# Installs the Debian packages a build needs, when missing, with apt-get (as
# root, or through sudo). Each purpose installs only its own:
#
#   scripts/install-deps.sh [PACKAGE...]            the dev build: every front-end and the
#                                                   tests' libraries, and the packages named
#   scripts/install-deps.sh --command [PACKAGE...]  only what building the skyfork command
#                                                   and the plug-in needs (the demo)
#   scripts/install-deps.sh --only PACKAGE...       only the packages named (a stage
#                                                   that builds nothing)
#
# A stage names its own tools as PACKAGEs (the editors', the farm's, ...):
# each stage's script lists them, and scripts/test.sh runs every stage.
set -euo pipefail

# The skyfork command and the plug-in as the demo builds them: compilers,
# CMake, the libraries the command and its preview server link.
command_packages=(
  build-essential cmake ninja-build pkg-config
  libpng-dev libisal-dev libdeflate-dev libcli11-dev nlohmann-json3-dev libcpp-httplib-dev
)
# The rest of the dev build: libavformat (a video made from footage gets the
# footage's frame times) and OpenEXR (EXR footage), which the demo's preset
# leaves out; the frei0r adapter's header, GStreamer's for
# the element, libobs's for the OBS filter, OpenCV's core and image
# processing for the tracker (skyfork track), the Python module's
# interpreter, headers and numpy, the test
# framework, the locale sources a test compiles a decimal-comma locale
# from, and the XML parser of the OpenFX test host (built where OpenFX's
# sources are).
build_packages=(
  libavformat-dev libavcodec-dev libavutil-dev libopenexr-dev
  frei0r-plugins-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libobs-dev
  libopencv-imgproc-dev
  python3-dev python3-pybind11 python3-numpy
  libgtest-dev libgmock-dev locales
  libexpat1-dev
)

case "${1:-}" in
  --only) shift; packages=() ;;
  --command) shift; packages=("${command_packages[@]}") ;;
  *) packages=("${command_packages[@]}" "${build_packages[@]}") ;;
esac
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
# On a CI machine (CI=true), thrown away after the run, dpkg unpacks without
# syncing each file to disk: the test command's packages install about
# three times faster so.
unsafe_io=()
[ "${CI:-}" = true ] && unsafe_io=(-o Dpkg::Options::=--force-unsafe-io)
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${unsafe_io[@]}" "${missing[@]}"
