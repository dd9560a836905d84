#!/usr/bin/env bash
# The bundle as hosts find it: Skyfork.ofx exports exactly the two OpenFX
# entry points (the support and host libraries inside stay hidden), and
# cmake --install puts the whole bundle, effect included, in
# <prefix>/OFX/Plugins and nothing outside the prefix.
set -euo pipefail
: "${SKYFORK_BUILD_DIR:?the build folder}"
arch=Contents/Linux-x86-64
bundle="$SKYFORK_BUILD_DIR/ofx/Skyfork.ofx.bundle"
if [[ ! -f "$bundle/$arch/Skyfork.ofx" ]]; then
    echo "skipped: no bundle in $SKYFORK_BUILD_DIR/ofx, OpenFX was not found (set SKYFORK_OPENFX_DIR)" >&2
    exit 77
fi
actual=$(nm -D --defined-only "$bundle/$arch/Skyfork.ofx" | awk '{print $2 " " $3}' | sort)
expected=$(printf '%s\n' "T OfxGetNumberOfPlugins" "T OfxGetPlugin")
if [[ "$actual" != "$expected" ]]; then
    printf 'exported symbols of Skyfork.ofx:\n%s\nexpected exactly:\n%s\n' "$actual" "$expected" >&2
    exit 1
fi

stage=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$stage"' EXIT
# Installed with a prefix, every file lands under it (a bundle written to
# /usr/OFX/Plugins whatever the prefix changes the system as root and fails
# as a user); for /usr, the bundle is in /usr/OFX/Plugins, where hosts look.
for prefix in /opt/skyfork /usr; do
    root="$stage/root${prefix//\//_}"
    DESTDIR="$root" cmake --install "$SKYFORK_BUILD_DIR" --prefix "$prefix" >"$stage/install.log"
    outside=$(cd "$root" && find . \( -type f -o -type l \) ! -path ".$prefix/*" | head -n 5)
    if [[ -n "$outside" ]]; then
        echo "cmake --install --prefix $prefix wrote outside $prefix:" >&2
        echo "$outside" >&2
        exit 1
    fi
    for file in Skyfork.ofx libskyfork.so; do
        if [[ ! -f "$root$prefix/OFX/Plugins/Skyfork.ofx.bundle/$arch/$file" ]]; then
            echo "cmake --install --prefix $prefix left out $prefix/OFX/Plugins/Skyfork.ofx.bundle/$arch/$file" >&2
            (cd "$root" && find . -path '*OFX*') >&2
            exit 1
        fi
    done
done
# Outside /usr the hosts must be told where it is.
DESTDIR="$stage/again" cmake --install "$SKYFORK_BUILD_DIR" --prefix /opt/skyfork >"$stage/install.log"
if ! grep -q "OFX_PLUGIN_PATH=/opt/skyfork/OFX/Plugins" "$stage/install.log"; then
    echo "an install under /opt/skyfork did not say to set OFX_PLUGIN_PATH" >&2
    exit 1
fi
echo "exports: OfxGetNumberOfPlugins OfxGetPlugin; installed under the prefix, in /usr/OFX/Plugins for /usr"
