#!/usr/bin/env bash
# scripts/git-hooks/commit-msg takes a subject of up to 72 characters with a
# body, and refuses a longer subject, a message without a body (git's
# comment lines are no body) and an empty one, saying which.
set -uo pipefail
source_dir=${SKYFORK_SOURCE_DIR:?}
source "$source_dir/tests/support/expect.sh"
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT
hook=$source_dir/scripts/git-hooks/commit-msg
message() {  # message NAME LINE...: a message file of those lines
  local name=$1
  shift
  printf '%s\n' "$@" >"$work/$name"
}
seventy_two=$(printf 'x%.0s' $(seq 72))
message good "PNG writer: rows filtered once" "" "Measured: 12% faster."
message longest "$seventy_two" "" "why"
message long "${seventy_two}y" "" "why"
message bodiless "PNG writer: rows filtered once" ""
message commented "PNG writer: rows filtered once" "" "# Please enter the commit message" "#"
message empty "" "# nothing"

expect 0 -- "$hook" "$work/good"
expect 0 -- "$hook" "$work/longest"
expect 1 "73 characters; at most 72" -- "$hook" "$work/long"
expect 1 "no body" -- "$hook" "$work/bodiless"
expect 1 "no body" -- "$hook" "$work/commented"
expect 1 "empty" -- "$hook" "$work/empty"
[ "$failed" = 0 ] && echo "the commit-msg hook holds subjects to 72 characters and asks for a body"
exit "$failed"
