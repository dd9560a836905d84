#!/usr/bin/env bash
# scripts/run-doc-commands.py runs exactly the blocks marked runnable, in
# order and in one folder, with their hidden inputs made first; a failing
# block fails the page, whether fenced, indented or deep in a pipe; a block
# whose program is missing is skipped, saying so; a page that lost its
# marks, or a mark that stands before no block, is an error, never a pass.
set -uo pipefail
source_dir=${SKYFORK_SOURCE_DIR:?}
source "$source_dir/tests/support/expect.sh"
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A page read in order: the setup's file is there, the second block sees
# what the first wrote, the unmarked block (which would fail) never runs.
cat >ordered.md <<'PAGE'
<!-- runnable
echo made > input.txt
-->
```sh
cp input.txt copy.txt
```

    false  # not marked: shown, never run

<!-- runnable -->
    grep -q made copy.txt
PAGE
printf '<!-- runnable -->\n```sh\necho start\nfalse\necho never\n```\n' >fenced_fails.md
printf '<!-- runnable -->\n    false | cat\n' >pipe_fails.md
printf '<!-- runnable needs: no-such-program-here -->\n    no-such-program-here --version\n' >needs.md
printf 'Nothing here is marked.\n\n    echo hello\n' >unmarked.md
printf '<!-- runnable -->\nJust words.\n' >dangling.md

run=(/usr/bin/python3 "$source_dir/scripts/run-doc-commands.py")
expect 0 "2 blocks ran, 0 skipped, 0 failed" -- "${run[@]}" ordered.md
expect 1 "FAILED fenced_fails.md:2 (exit 1)" "| start" "!| never" -- "${run[@]}" fenced_fails.md
expect 1 "FAILED pipe_fails.md:2" -- "${run[@]}" pipe_fails.md
expect 77 "skipped needs.md:2: needs no-such-program-here" -- "${run[@]}" needs.md
expect 1 "no block is marked runnable" -- "${run[@]}" unmarked.md
expect 1 "stands before no code block" -- "${run[@]}" dangling.md
# Each page ran in a folder of its own, removed afterwards.
[ ! -e copy.txt ] || { echo "FAIL: a block ran in the caller's folder"; failed=1; }
[ "$failed" = 0 ] && echo "the runner runs the marked blocks and only those"
exit "$failed"
