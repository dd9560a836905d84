#!/usr/bin/env bash
# The bundle as hosts find it: Skyfork.ofx exports exactly the two OpenFX
# entry points (the support and host libraries inside stay hidden), and
# cmake --install puts the whole bundle, effect included, in /usr/OFX/Plugins.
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

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$SKYFORK_BUILD_DIR" >/dev/null
for file in Skyfork.ofx libskyfork.so; do
    if [[ ! -f "$stage/usr/OFX/Plugins/Skyfork.ofx.bundle/$arch/$file" ]]; then
        echo "cmake --install left out /usr/OFX/Plugins/Skyfork.ofx.bundle/$arch/$file" >&2
        (cd "$stage" && find . -path '*OFX*') >&2
        exit 1
    fi
done
echo "exports: OfxGetNumberOfPlugins OfxGetPlugin; installed in /usr/OFX/Plugins"
