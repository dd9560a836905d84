#!/usr/bin/env bash
# scripts/check-format.sh holds the tree to .clang-format: a file laid out
# otherwise fails the check and is named, with the fix; formatted files
# pass; a file clang-format cannot read is an error, never a pass. The
# files lie outside the tree, so the check must use the tree's style, not
# clang-format's default (which indents by two).
set -uo pipefail
source_dir=${SKYFORK_SOURCE_DIR:?}
command -v clang-format >/dev/null || { echo "clang-format is not installed (apt-get install clang-format)"; exit 77; }
source "$source_dir/tests/support/expect.sh"
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
check=$source_dir/scripts/check-format.sh

printf 'int Twice(int x) {\n    return 2 * x;\n}\n' >formatted.cpp
printf 'int  Twice( int x ){return 2*x;}\n' >squashed.cpp
printf 'int Twice(int x) {\n  return 2 * x;\n}\n' >two_spaces.h
printf 'struct Kernel {\n    int lanes;\n};\n' >formatted.inc

expect 0 "2 files formatted" -- "$check" formatted.cpp formatted.inc
expect 1 "not formatted: squashed.cpp" "clang-format -i" -- "$check" squashed.cpp
expect 1 "not formatted: two_spaces.h" "1 of 2 files" "!formatted.cpp" -- "$check" formatted.cpp two_spaces.h
expect 2 "error:" "!formatted as" -- "$check" absent.cpp
[ "$failed" = 0 ] && echo "the format check tells formatted files from the rest"
exit "$failed"
