#!/usr/bin/env bash
# scripts/check-format.sh holds the tree to .clang-format: a file laid out
# otherwise fails the check and is named, with the fix; formatted files
# pass; a file clang-format cannot read is an error, never a pass. The
# files lie outside the tree, so the check must use the tree's style, not
# clang-format's default (which indents by two).
set -uo pipefail
source_dir=${SKYFORK_SOURCE_DIR:?}
command -v clang-format >/dev/null || { echo "clang-format is not installed (apt-get install clang-format)"; exit 77; }
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT

printf 'int Twice(int x) {\n    return 2 * x;\n}\n' >"$work/formatted.cpp"
printf 'int  Twice( int x ){return 2*x;}\n' >"$work/squashed.cpp"
printf 'int Twice(int x) {\n  return 2 * x;\n}\n' >"$work/two_spaces.h"
printf 'struct Kernel {\n    int lanes;\n};\n' >"$work/formatted.inc"

failed=0
# files | exit status | words the report must hold | words it must not
cases=(
  "formatted.cpp formatted.inc|0|2 files formatted|"
  "squashed.cpp|1|not formatted: $work/squashed.cpp;clang-format -i|"
  "formatted.cpp two_spaces.h|1|not formatted: $work/two_spaces.h;1 of 2 files|formatted.cpp"
  "absent.cpp|2|error:|formatted as"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r names want must mustnot <<<"$entry"
  files=()
  for name in $names; do files+=("$work/$name"); done
  report=$("$source_dir/scripts/check-format.sh" "${files[@]}" 2>&1)
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $names: exit $got, expected $want:"; echo "$report"; failed=1
  fi
  IFS=';' read -ra needles <<<"$must"
  for needle in "${needles[@]}"; do
    grep -qF -- "$needle" <<<"$report" || { echo "FAIL: $names: no \"$needle\" in:"; echo "$report"; failed=1; }
  done
  if [ -n "$mustnot" ] && grep -qF -- "$mustnot" <<<"$report"; then
    echo "FAIL: $names: \"$mustnot\" in:"; echo "$report"; failed=1
  fi
done
[ "$failed" = 0 ] && echo "the format check tells formatted files from the rest"
exit "$failed"
