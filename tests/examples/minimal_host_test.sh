#!/usr/bin/env bash
# The C example host (examples/minimal_host.c) renders, through the built
# plug-in, the bytes skyfork render writes for the same size, and refuses
# bad arguments and libraries that hold no usable effect with a message.
set -uo pipefail
: "${SKYFORK_BUILD_DIR:?the build folder}" "${SKYFORK_PLUGIN:?the built plug-in}" "${SKYFORK_CLI:?the built command}"
source "${SKYFORK_SOURCE_DIR:?}/tests/support/expect.sh"
host=$SKYFORK_BUILD_DIR/bin/skyfork_minimal_host
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Sizes: a usual frame, odd sides, and the smallest layer.
for size in 320x180 97x61 1x1; do
  expect 0 "rendered a ${size} frame" -- "$host" "$SKYFORK_PLUGIN" "${size%x*}" "${size#*x}" "$work/host.rgba"
  "$SKYFORK_CLI" render -q --size "$size" --codec raw --out - >"$work/ref.rgba"
  cmp -s "$work/host.rgba" "$work/ref.rgba" ||
    { echo "FAIL: $size: the C host's frame differs from skyfork render's"; failed=1; }
done
# The default bolt is there: the usual frame is not left transparent.
"$host" "$SKYFORK_PLUGIN" 320 180 - 2>/dev/null >"$work/host.rgba"
! cmp -s "$work/host.rgba" <(head -c $((320 * 180 * 4)) /dev/zero) || { echo "FAIL: the frame is transparent"; failed=1; }

# Refusals: the arguments, then libraries without a usable effect.
expect 2 usage -- "$host" "$SKYFORK_PLUGIN" 0 10 -
expect 2 usage -- "$host" "$SKYFORK_PLUGIN" 16385 10 -
expect 2 usage -- "$host" "$SKYFORK_PLUGIN" 10 12a -
expect 2 usage -- "$host" "$SKYFORK_PLUGIN" 10 10
expect 1 "cannot load the plug-in" -- "$host" "$work/missing.so" 10 10 -
expect 1 "cannot write" -- "$host" "$SKYFORK_PLUGIN" 10 10 "$work/no/such/folder/frame.rgba"
fakes=$SKYFORK_BUILD_DIR/fake_plugins
if [ -f "$fakes/libfake_plugin_no_registration.so" ]; then
  expect 1 "registered no single effect" -- "$host" "$fakes/libfake_plugin_no_registration.so" 10 10 -
  expect 1 'has no entry point "EffectMain"' -- "$host" "$fakes/libfake_plugin_bad_entry.so" 10 10 -
fi
failing=$SKYFORK_BUILD_DIR/test_plugins/libfrei0r_failing_effect.so
if [ -f "$failing" ]; then
  expect 1 "command 11 failed with code 4: not enough memory for the bolt queue" -- "$host" "$failing" 10 10 -
fi
[ "$failed" = 0 ] && echo "the C host renders skyfork render's frames and refuses what it cannot use"
exit "$failed"
