#!/usr/bin/env bash
# The package stage: checks the licence of every file (reuse lint), builds
# the source package with scripts/package.sh --source (debian/, from a clean
# copy of the checkout), makes a fresh Debian root with mmdebstrap from the
# configured Debian mirror, and builds every binary package in a copy of
# that root from the source package alone (dpkg-source -x, its
# Build-Depends from Debian, dpkg-buildpackage -b; the OpenFX bundle on the
# OpenFX tree, which the source does not hold, copied in beside it), as
# Debian's build daemons do. Then lintian --pedantic on both .changes (the
# .dsc and every .deb with them), and in the untouched fresh root: the
# packages installed with `apt-get install ./*.deb`, debian/tests/installed
# and debian/tests/host-api run there with nothing from the build tree, and
# removing them must leave the root as it was. The packages are built once:
# the ones tested are the ones the source package alone builds. Everything
# happens in build/package, made anew each run; the built packages stay in
# build/package/debs.
#
# MLT's OpenFX host is the melt scripts/test-openfx.sh builds in build/mlt,
# copied into the root; without it that check skips.
#
# scripts/test-package.sh --make-root DIR only starts making the fresh root
# in DIR, in the background, and returns: scripts/test.sh does it before its
# build, so that the root's downloads and unpacking overlap the compiling,
# and exports SKYFORK_PACKAGE_ROOT=DIR, where the stage then waits for that
# root and takes it instead of making one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The packages' linter, the maker of the fresh root and the licence checker;
# scripts/package.sh installs the tools that make the source package.
scripts/install-deps.sh lintian mmdebstrap reuse

fail() { echo "error: $*" >&2; exit 1; }

work=$root/build/package
chroot_dir=$work/root
build_root=$work/build-root
shared=${SKYFORK_SHARED_DIR:-$root/../shared}
openfx_dir=${SKYFORK_OPENFX_DIR:-$shared/third_party/openfx-1.5.1}
# mmdebstrap mounts /dev, /proc and /sys in the root while it works, and a
# run stopped midway can leave them there: they are unmounted first, and the
# removal never crosses into another file system.
remove_tree() {
  [ -e "$1" ] || return 0
  { findmnt -rn -o TARGET | grep -F -- "$1/" || true; } | sort -r | while read -r mounted; do umount -l "$mounted"; done
  rm -rf --one-file-system "$1"
}

# The fresh root: mmdebstrap from the machine's own Debian mirror
# (debian.sources), else deb.debian.org; it needs only Debian. melt,
# man-db, the C compiler with pkg-config and GStreamer's tools with the PNG
# elements are the test's tools, not dependencies. make_root DIR LOG, in the
# background (it becomes mmdebstrap).
mirror=/etc/apt/sources.list.d/debian.sources
[ -f "$mirror" ] || mirror=http://deb.debian.org/debian
make_root() {
  exec mmdebstrap --quiet --variant=apt --mode=root --format=directory \
    --include=melt,man-db,gcc,libc6-dev,pkg-config,gstreamer1.0-tools,gstreamer1.0-plugins-base,gstreamer1.0-plugins-good \
    --skip=cleanup/apt/lists bookworm "$1" "$mirror" >"$2" 2>&1
}

if [ "${1:-}" = --make-root ]; then
  early=$(realpath -m "${2:?usage: scripts/test-package.sh --make-root DIR}")
  remove_tree "$early"
  mkdir -p "$early"
  # DIR/done gets mmdebstrap's exit status; stopped, the maker stops
  # mmdebstrap and waits for it to unmount what it mounted.
  (
    make_root "$early/root" "$early/root.log" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null; wait "$pid"; exit 1' TERM
    status=0
    wait "$pid" || status=$?
    echo "$status" >"$early/done"
  ) </dev/null >/dev/null 2>&1 &
  echo $! >"$early/pid"
  echo "making the package stage's fresh root in the background (log: $early/root.log)"
  exit 0
fi

remove_tree "$work"
mkdir -p "$work"

# Every file's copyright and licence, declared once in .reuse/dep5.
reuse lint >"$work/reuse.log" 2>&1 || { cat "$work/reuse.log" >&2; fail "reuse lint: files without a licence"; }
echo "ok: reuse lint: every file has its copyright and licence"

# The fresh root is made while the source package is, unless scripts/test.sh
# has started it long before.
early=${SKYFORK_PACKAGE_ROOT:-}
root_pid=
if [ -z "$early" ] || [ ! -e "$early/pid" ]; then
  early=
  make_root "$chroot_dir" "$work/root.log" &
  root_pid=$!
  # A stage that stops early stops the root's making too, and waits for
  # mmdebstrap to unmount what it mounted there.
  trap 'kill "$root_pid" 2>/dev/null && wait "$root_pid" 2>/dev/null; true' EXIT
fi

scripts/package.sh --source "$work/debs"
version=$(sed -n 's/^project(Skyfork VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
upload=$work/debs/upload

made=0
if [ -n "$early" ]; then
  echo "waiting for the fresh root begun before the build (log: $early/root.log)"
  while [ ! -e "$early/done" ] && kill -0 "$(cat "$early/pid")" 2>/dev/null; do sleep 2; done
  cp "$early/root.log" "$work/root.log" 2>/dev/null || true
  if [ "$(cat "$early/done" 2>/dev/null)" = 0 ]; then
    mv "$early/root" "$chroot_dir"
    made=1
  fi
  remove_tree "$early"
elif wait "$root_pid"; then
  made=1
fi
trap - EXIT
if [ "$made" != 1 ]; then
  tail -n 20 "$work/root.log" >&2
  fail "mmdebstrap could not make a Debian root"
fi

# Commands run in a root in a mount namespace of their own, so that its
# /proc goes when they end: in_dir ROOT COMMAND..., in_root for the fresh one.
in_dir() {
  local dir=$1
  shift
  # shellcheck disable=SC2016  # expanded by the inner shell
  unshare --mount --pid --fork sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' \
    "$dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
in_root() { in_dir "$chroot_dir" "$@"; }

# The binary packages, from the source package on its own: unpacked in a
# copy of the fresh root (the fresh one stays without the build
# dependencies, so that the installation below cannot lean on them), its
# build dependencies from Debian, built with nothing else (the tests run
# below).
cp -a "$chroot_dir" "$build_root"
mkdir -p "$build_root/tmp/rebuild"
cp "$upload/skyfork_$version.dsc" "$upload/skyfork_$version.tar.xz" "$build_root/tmp/rebuild/"
profiles=nocheck
with_openfx=()
if [ -f "$openfx_dir/include/ofxImageEffect.h" ]; then
  mkdir -p "$build_root/tmp/openfx"
  cp -a "$openfx_dir/." "$build_root/tmp/openfx/"
  with_openfx=(SKYFORK_OPENFX_DIR=/tmp/openfx)
else
  echo "OpenFX 1.5.1 is not at $openfx_dir: skyfork-openfx is not built" >&2
  profiles=nocheck,pkg.skyfork.noopenfx
fi
echo "Building the packages from the source package in a fresh root (log: $work/rebuild.log)"
if ! in_dir "$build_root" "${with_openfx[@]}" sh -c "apt-get install -y -q dpkg-dev && cd /tmp/rebuild &&
  dpkg-source -x skyfork_$version.dsc source && apt-get build-dep -y -q -P $profiles ./source && cd source &&
  DEB_BUILD_OPTIONS='nocheck parallel=$(nproc)' dpkg-buildpackage -b -uc -us -P$profiles" >"$work/rebuild.log" 2>&1; then
  tail -n 40 "$work/rebuild.log" >&2
  fail "the source package does not build on its own in the fresh root (log: $work/rebuild.log)"
fi
expected=$(sed -n 's/^Package: //p' "$upload/skyfork-$version/debian/control" | sort)
[ -n "${with_openfx[*]}" ] || expected=$(grep -vx skyfork-openfx <<<"$expected")
rebuilt=$(for deb in "$build_root"/tmp/rebuild/*.deb; do dpkg-deb -f "$deb" Package; done | grep -v -- -dbgsym | sort)
[ "$rebuilt" = "$expected" ] || fail "the source package built $(paste -sd' ' <<<"$rebuilt"), not $(paste -sd' ' <<<"$expected")"
cp "$build_root"/tmp/rebuild/*.deb "$build_root"/tmp/rebuild/*.changes "$build_root"/tmp/rebuild/*.buildinfo "$upload/"
remove_tree "$build_root"
for deb in "$upload"/*.deb; do
  case $deb in *-dbgsym_*) ;; *) ln "$deb" "$work/debs/" ;; esac
done
debs=("$work"/debs/*.deb)
echo "ok: the source package builds every package on its own in a fresh root$([ -n "${with_openfx[*]}" ] || echo " but the OpenFX bundle")"

# Every tag at pedantic and above fails; the overrides in debian/ say why.
echo "lintian --pedantic:"
lintian --allow-root --pedantic --info --fail-on error,warning,info,pedantic "$upload"/skyfork_"$version"_*.changes ||
  fail "lintian found problems in the source or binary packages"
echo "ok: lintian on the .dsc, the .changes and every .deb"

packages=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done)
mkdir -p "$chroot_dir/tmp/debs" "$chroot_dir/tmp/source/docs" "$chroot_dir/tmp/source/debian/tests"
cp "${debs[@]}" "$chroot_dir/tmp/debs/"
cp "$upload/skyfork-$version/docs/skyfork-demo.png" "$chroot_dir/tmp/source/docs/"
cp "$upload/skyfork-$version/debian/tests/installed" "$upload/skyfork-$version/debian/tests/host-api" \
  "$chroot_dir/tmp/source/debian/tests/"

# The OpenFX host is copied to the same path in the root, where it finds its
# own modules as it was built to.
melt_ofx=()
mlt_prefix=$(realpath -qe "$root/build/mlt/prefix" || true)
if [ -n "$mlt_prefix" ] && [ -x "$mlt_prefix/bin/melt" ]; then
  mkdir -p "$chroot_dir$mlt_prefix"
  cp -a "$mlt_prefix/." "$chroot_dir$mlt_prefix/"
  melt_ofx=(MELT_OFX="$mlt_prefix/bin/melt")
else
  echo "no melt with MLT's openfx module in build/mlt (scripts/test-openfx.sh builds it)" >&2
fi
# Whatever the package manager and the test's runs keep for themselves
# (caches, logs, its own records) is not the packages' to leave behind.
listing() {
  (cd "$chroot_dir" && find . -xdev \
    \( -path ./proc -o -path ./tmp -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt \
       -o -path ./var/lib/dpkg -o -path ./run -o -path ./root \) -prune -o -print | LC_ALL=C sort)
}
# Paths of ours (named for Skyfork, or in the OpenFX folder) that are new
# since the root was made and that no installed package owns: what removing
# our packages must not leave. (The dependencies' own postinst scripts make
# many files that no package owns: certificates, byte code.)
unowned_since() {
  comm -13 "$1" <(listing) | sed 's,^\.,,' >"$work/new.txt"
  [ -s "$work/new.txt" ] || return 0
  { in_root xargs -d '\n' dpkg-query -S <"$work/new.txt" 2>&1 >/dev/null || true; } |
    sed -n 's/^dpkg-query: no path found matching pattern //p' | { grep -i -e skyfork -e '^/usr/OFX' || true; }
}
listing >"$work/fresh.txt"

# Installed with their dependencies, then removed: what stays must be the
# dependencies' own files.
in_root sh -c 'cd /tmp/debs && apt-get install -y -q ./*.deb' >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; fail "apt-get install ./*.deb failed in the fresh root"; }
# shellcheck disable=SC2086  # one word a package
in_root apt-get purge -y -q $packages >>"$work/install.log" 2>&1
left=$(unowned_since "$work/fresh.txt")
[ -z "$left" ] || fail "installing and purging the packages left behind:
$left"
listing >"$work/before.txt"

in_root sh -c 'cd /tmp/debs && apt-get install -y -q ./*.deb' >>"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log" >&2; fail "apt-get install ./*.deb failed the second time"; }
in_root "${melt_ofx[@]}" AUTOPKGTEST_TMP=/tmp/check sh -c 'mkdir -p /tmp/check && /tmp/source/debian/tests/installed /tmp/source' ||
  fail "the installed packages failed their checks in the fresh root"
in_root AUTOPKGTEST_TMP=/tmp/check-host sh -c 'mkdir -p /tmp/check-host && /tmp/source/debian/tests/host-api' ||
  fail "skyfork-dev failed its check in the fresh root"

# shellcheck disable=SC2086
in_root apt-get purge -y -q $packages >>"$work/install.log" 2>&1
listing >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/left.diff"; then
  cat "$work/left.diff" >&2
  fail "using and purging the packages left the root changed"
fi
echo "ok: removing the packages leaves the root as it was"

remove_tree "$chroot_dir"
echo "Package stage passed."
