#!/usr/bin/env bash
# The effect's layers hold: a layer's sources cannot include a header of a
# layer above it (or beside it), while its own and lower layers' headers
# build. Each probe compiles one include with exactly the include paths the
# layer's own sources get (effect/CMakeLists.txt lists them).
set -euo pipefail
build=${SKYFORK_BUILD_DIR:?}
list=$build/layer_probes.txt
[ -s "$list" ] || { echo "no probe list at $list"; exit 1; }
failed=0
while read -r target kind header; do
  if log=$(cmake --build "$build" --target "$target" 2>&1); then
    if [ "$kind" = hidden ]; then
      echo "FAIL: $target includes $header, which its layer must not see"
      failed=1
    fi
  else
    if [ "$kind" = visible ]; then
      echo "FAIL: $target cannot include $header:"; echo "$log" | tail -5
      failed=1
    elif ! grep -q -E "${header}(: No such file|' file not found)" <<<"$log"; then  # gcc's words, clang's
      echo "FAIL: $target did not fail for the missing header but for:"; echo "$log" | tail -5
      failed=1
    fi
  fi
done <"$list"
[ "$failed" = 0 ] && echo "every layer sees only itself and the layers below it"
exit "$failed"
