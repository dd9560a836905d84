#!/usr/bin/env bash
# docs/cli.md's option reference is what the command's --help prints, block
# for block, with a block for every subcommand; and the check that says so
# fails on a page that has drifted or lost a block.
set -uo pipefail
source_dir=${SKYFORK_SOURCE_DIR:?} cli=${SKYFORK_CLI:?}
check=("/usr/bin/python3" "$source_dir/scripts/cli-reference.py" --check "$cli")
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT

cp "$source_dir/docs/cli.md" "$work/current.md"
# An option's line changed, as when --help changes and the page does not.
sed 's/^  -y,--overwrite .*/  -y,--overwrite              replace the output/' "$source_dir/docs/cli.md" >"$work/drifted.md"
# The demo's block gone, as when a subcommand is added without one.
sed '/^<!-- skyfork demo --help -->$/d' "$source_dir/docs/cli.md" >"$work/missing.md"

failed=0
# page | exit status | words the report must hold
cases=(
  "current.md|0|reference blocks equal"
  "drifted.md|1|+  -y,--overwrite"
  "missing.md|1|no block for: skyfork demo --help"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r page want needle <<<"$entry"
  report=$("${check[@]}" --doc "$work/$page" 2>&1)
  got=$?
  if [ "$got" != "$want" ] || ! grep -qF -- "$needle" <<<"$report"; then
    echo "FAIL: $page: exit $got (expected $want), \"$needle\" expected in:"
    echo "$report"
    failed=1
  fi
done
cmp -s "$source_dir/docs/cli.md" "$work/current.md" || { echo "FAIL: the check changed docs/cli.md"; failed=1; }
[ "$failed" = 0 ] && echo "docs/cli.md holds the command's --help"
exit "$failed"
