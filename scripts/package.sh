#!/usr/bin/env bash
# Builds the Debian source package and the binary packages with
# dpkg-buildpackage and debian/, from the committed files and their
# uncommitted changes (files never added to git are left out, as a clean
# clone has them not). Installs the build tools it needs.
#
# OUT_DIR (default build/package) is made anew. OUT_DIR/upload holds what
# dpkg-buildpackage wrote, as an upload to a Debian archive would: the .dsc
# with its tarball, the .changes and .buildinfo, every .deb with the -dbgsym
# ones (debug symbols). OUT_DIR itself holds the packages to install:
# skyfork-plugin, skyfork, skyfork-dev, frei0r-plugin-skyfork,
# skyfork-openfx and python3-skyfork.
#
#   scripts/package.sh [--source] [OUT_DIR]
#
# --source builds only the source package (the .dsc with its tarball and
# the _source.changes in OUT_DIR/upload), for a build elsewhere: a clean
# root, as scripts/test-package.sh does.
#
# OpenFX 1.5.1 comes from ../shared/third_party beside the checkout
# (SKYFORK_SHARED_DIR overrides it, SKYFORK_OPENFX_DIR names the tree
# itself); without it every package but skyfork-openfx is built (the build
# profile pkg.skyfork.noopenfx). The source package never holds OpenFX.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source_only=0
if [ "${1:-}" = --source ]; then
  source_only=1
  shift
fi
out=$(realpath -m "${1:-build/package}")
shared=${SKYFORK_SHARED_DIR:-$root/../shared}

# The packages' Build-Depends as debian/control names them (dpkg-checkbuilddeps
# lists those missing; alternatives take their first, versions are apt's to
# meet), and git, which archives the checkout.
scripts/install-deps.sh --only dpkg-dev git
unmet=$(dpkg-checkbuilddeps debian/control 2>&1 | sed -n 's/.*Unmet build dependencies: //p' |
  sed 's/([^)]*)//g; s/ *| *[^ ]*//g') || true
# shellcheck disable=SC2086  # one package a word
scripts/install-deps.sh --only $unmet

version=$(sed -n 's/^project(Skyfork VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packaged=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$packaged" != "$version" ]; then
  echo "error: debian/changelog is at $packaged but CMakeLists.txt at $version: add an entry (dch -v $version)" >&2
  exit 1
fi

# OUT is made anew: never the checkout or a folder holding it.
case "$root/" in
  "${out%/}/"*) echo "error: $out holds the checkout; name a folder of its own for the packages" >&2; exit 2 ;;
esac
rm -rf "$out"
upload=$out/upload
source=$upload/skyfork-$version
mkdir -p "$source"
snapshot=$(git stash create)
git archive "${snapshot:-HEAD}" | tar -x -C "$source"

openfx_dir=${SKYFORK_OPENFX_DIR:-$shared/third_party/openfx-1.5.1}
with_openfx=(env SKYFORK_OPENFX_DIR="$openfx_dir")
profiles=()
if [ ! -f "$openfx_dir/include/ofxImageEffect.h" ]; then
  echo "OpenFX 1.5.1 is not at $openfx_dir: skyfork-openfx is not built" >&2
  with_openfx=(env -u SKYFORK_OPENFX_DIR)
  profiles=(-Ppkg.skyfork.noopenfx)
fi
what=(-uc -us)
if [ "$source_only" = 1 ]; then
  # The source package holds no OpenFX whether or not the tree is here.
  what=(-S -uc -us)
  echo "Building the source package in $out (log: $out/build.log)"
else
  echo "Building the packages in $out (log: $out/build.log)"
fi
if ! (cd "$source" && "${with_openfx[@]}" DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
  dpkg-buildpackage "${what[@]}" "${profiles[@]}") >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "error: the packages did not build" >&2
  exit 1
fi
# The packages to install, beside the upload: apt-get install ./OUT_DIR/*.deb.
for deb in "$upload"/*.deb; do
  [ -e "$deb" ] || continue
  case $deb in *-dbgsym_*) ;; *) ln "$deb" "$out/" ;; esac
done
for file in "$upload"/*.dsc "$upload"/*.changes "$out"/*.deb; do
  [ -e "$file" ] || continue
  echo "built: ${file#"$root"/}"
done
