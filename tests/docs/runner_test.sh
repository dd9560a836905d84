#!/usr/bin/env bash
# scripts/run-doc-commands.py runs exactly the blocks marked runnable, in
# order and in one folder, with their hidden inputs made first; a failing
# block fails the page, whether fenced, indented or deep in a pipe; a block
# whose program is missing is skipped, saying so; a block that needs
# minutes or root runs only where that holds, is held back otherwise without
# making the page a skip, and never hides a failing block beside it; a
# server block passes only when what it prints answers and Ctrl-C ends it
# cleanly; a page
# that lost its marks, or a mark that stands before no block, is an error,
# never a pass.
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
# A slow block (it would leave a file) beside a quick one that fails, and one
# that only root may run.
printf '<!-- runnable needs: minutes -->\n    touch \"$SLOW_MARK\"\n\n<!-- runnable -->\n    true\n' >slow.md
printf '<!-- runnable needs: minutes -->\n    touch slow-ran\n\n<!-- runnable -->\n    false\n' >slow_fails.md
printf '<!-- runnable needs: root -->\n    test "$(id -u)" = 0\n' >root.md
# Servers: one that answers and stops on Ctrl-C, one whose address does not
# answer, one that ends before printing any, one that ignores Ctrl-C.
printf '<!-- runnable needs: server python3 -->\n    python3 -u -m http.server 0 --bind 127.0.0.1\n' >serves.md
printf '<!-- runnable needs: server -->\n    echo http://127.0.0.1:1/; sleep 60\n' >deaf.md
printf '<!-- runnable needs: server -->\n    echo starting; exit 3\n' >ends.md
printf '<!-- runnable needs: server python3 -->\n    trap "" INT; python3 -u -m http.server 0 --bind 127.0.0.1\n' >stays.md
printf 'Nothing here is marked.\n\n    echo hello\n' >unmarked.md
printf '<!-- runnable -->\nJust words.\n' >dangling.md

run=(/usr/bin/python3 "$source_dir/scripts/run-doc-commands.py")
expect 0 "2 blocks ran, 0 skipped, 0 failed" -- "${run[@]}" ordered.md
expect 1 "FAILED fenced_fails.md:2 (exit 1)" "| start" "!| never" -- "${run[@]}" fenced_fails.md
expect 1 "FAILED pipe_fails.md:2" -- "${run[@]}" pipe_fails.md
expect 77 "skipped needs.md:2: needs no-such-program-here" -- "${run[@]}" needs.md
expect 1 "no block is marked runnable" -- "${run[@]}" unmarked.md
expect 1 "stands before no code block" -- "${run[@]}" dangling.md
export SLOW_MARK=$work/slow-ran
expect 0 "held back slow.md:2: needs minutes" "SKYFORK_DOCS_SLOW=1" "1 blocks ran, 0 skipped, 0 failed, 1 held back" \
  -- env -u SKYFORK_DOCS_SLOW "${run[@]}" slow.md
[ ! -e "$SLOW_MARK" ] || { echo "FAIL: a held-back block ran"; failed=1; }
expect 1 "held back slow_fails.md:2" "FAILED slow_fails.md:5" -- env -u SKYFORK_DOCS_SLOW "${run[@]}" slow_fails.md
expect 0 "2 blocks ran, 0 skipped, 0 failed, 0 held back" -- env SKYFORK_DOCS_SLOW=1 "${run[@]}" slow.md
[ -e "$SLOW_MARK" ] || { echo "FAIL: SKYFORK_DOCS_SLOW=1 did not run the slow block"; failed=1; }
if [ "$(id -u)" = 0 ]; then
  expect 0 "1 blocks ran" -- "${run[@]}" root.md
else
  expect 0 "held back root.md:2: needs root" -- "${run[@]}" root.md
fi
expect 0 "ok serves.md:2" -- "${run[@]}" serves.md
expect 1 "FAILED deaf.md:2 (exit did not answer http://127.0.0.1:1/" -- "${run[@]}" deaf.md
expect 1 "FAILED ends.md:2 (exit ended with 3 before printing an address)" "| starting" -- "${run[@]}" ends.md
expect 1 "FAILED stays.md:2 (exit still running 10 s after Ctrl-C)" -- "${run[@]}" stays.md
# Each page ran in a folder of its own, removed afterwards.
[ ! -e copy.txt ] || { echo "FAIL: a block ran in the caller's folder"; failed=1; }
[ "$failed" = 0 ] && echo "the runner runs the marked blocks and only those"
exit "$failed"
