#!/usr/bin/env bash
# The OpenFX stage: builds MLT's melt with its openfx module into build/mlt
# (once; Debian's MLT has no such module), then builds the bundle and runs the
# OpenFX tests in BUILD_DIR (default build/dev, the dev preset's): the edges, the host on
# OpenFX's host support library, and melt, all against skyfork render.
#
# OpenFX 1.5.1 and the MLT snapshot come from ../shared/third_party beside the
# checkout (SKYFORK_SHARED_DIR overrides it); without that folder OpenFX is
# cloned at tag OFX_Release_1.5.1 into build/third_party and the melt tests skip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${1:-build/dev}
shared=${SKYFORK_SHARED_DIR:-$root/../shared}
jobs=$(nproc)

# What MLT's build needs for the modules below; git for the clone of OpenFX
# where the shared copy is absent.
scripts/install-deps.sh libavformat-dev libavfilter-dev libavdevice-dev libswscale-dev \
  libswresample-dev libglib2.0-dev libxml2-dev git

openfx_dir=$shared/third_party/openfx-1.5.1
if [ ! -f "$openfx_dir/include/ofxImageEffect.h" ]; then
  openfx_dir=$root/build/third_party/openfx-1.5.1
  if [ ! -f "$openfx_dir/include/ofxImageEffect.h" ]; then
    echo "OpenFX 1.5.1 is not in $shared/third_party: cloning it into $openfx_dir" >&2
    rm -rf "$openfx_dir"
    git clone -q --depth 1 --branch OFX_Release_1.5.1 \
      https://github.com/AcademySoftwareFoundation/openfx "$openfx_dir"
  fi
fi

# melt with only the modules the tests use: core, avformat (PNG in and out), xml, openfx.
mlt_tarball=$(ls "$shared"/third_party/mlt-*.tar.gz 2>/dev/null | head -n 1 || true)
mlt=$root/build/mlt
melt=$mlt/prefix/bin/melt
if [ -z "$mlt_tarball" ]; then
  echo "no MLT snapshot in $shared/third_party: the melt tests will skip" >&2
elif [ ! -x "$melt" ] || [ "$(cat "$mlt/stamp" 2>/dev/null)" != "$(basename "$mlt_tarball")" ]; then
  rm -rf "$mlt"
  mkdir -p "$mlt/src"
  tar xzf "$mlt_tarball" -C "$mlt/src" --strip-components=1
  off=()
  for m in DECKLINK FREI0R GDK GLAXNIMATE_QT6 JACKRACK KDENLIVE MOVIT NDI NORMALIZE OLDFILM OPENCV \
    PLACEBO PLUS PLUSGPL QT6 RESAMPLE RTAUDIO RUBBERBAND RNNOISE SDL1 SDL2 SOX SPATIALAUDIO VIDSTAB \
    VORBIS XINE; do
    off+=("-DMOD_$m=OFF")
  done
  cmake -S "$mlt/src" -B "$mlt/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGPL=ON -DGPL3=ON \
    -DBUILD_TESTING=OFF -DCLANG_FORMAT=OFF -DMOD_AVFORMAT=ON -DMOD_XML=ON -DMOD_OPENFX=ON "${off[@]}" \
    -DCMAKE_INSTALL_PREFIX="$mlt/prefix" >"$mlt/configure.log"
  cmake --build "$mlt/build" -j "$jobs" >"$mlt/build.log"
  cmake --install "$mlt/build" >"$mlt/install.log"
  basename "$mlt_tarball" >"$mlt/stamp"
fi

cmake --preset dev -B "$build_dir" -DSKYFORK_OPENFX_DIR="$openfx_dir" -DSKYFORK_OFX_MELT="$melt" >/dev/null
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -L openfx
