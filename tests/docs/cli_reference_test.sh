#!/usr/bin/env bash
# docs/cli.md's option reference is what the command's --help prints, block
# for block, with a block for every subcommand; and the check that says so
# fails on a page that has drifted or lost a block.
set -uo pipefail
source_dir=${SKYFORK_SOURCE_DIR:?} cli=${SKYFORK_CLI:?}
source "$source_dir/tests/support/expect.sh"
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT
check=(/usr/bin/python3 "$source_dir/scripts/cli-reference.py" --check "$cli" --doc)

cp "$source_dir/docs/cli.md" "$work/current.md"
# An option's line changed, as when --help changes and the page does not.
sed 's/^  -y,--overwrite .*/  -y,--overwrite              replace the output/' "$source_dir/docs/cli.md" >"$work/drifted.md"
# The demo's block gone, as when a subcommand is added without one.
sed '/^<!-- skyfork demo --help -->$/d' "$source_dir/docs/cli.md" >"$work/missing.md"

expect 0 "reference blocks equal" -- "${check[@]}" "$work/current.md"
expect 1 "+  -y,--overwrite" "scripts/cli-reference.py" -- "${check[@]}" "$work/drifted.md"
expect 1 "no block for: skyfork demo --help" -- "${check[@]}" "$work/missing.md"
cmp -s "$source_dir/docs/cli.md" "$work/current.md" || { echo "FAIL: the check changed the page"; failed=1; }
[ "$failed" = 0 ] && echo "docs/cli.md holds the command's --help"
exit "$failed"
