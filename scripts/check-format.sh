#!/usr/bin/env bash
# The format check: the tracked C and C++ files (or the FILEs given) laid out
# as .clang-format says, by the clang-format of Debian 12 (clang-format 14;
# other versions lay some lines out differently). Exits 1 naming each file
# that is not, with the command that fixes it.
#   scripts/check-format.sh [FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v clang-format >/dev/null || {
  echo "error: clang-format is not installed (apt-get install clang-format)" >&2
  exit 2
}

if [ $# -gt 0 ]; then
  files=("$@")
else
  git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
    echo "error: $root is not a git checkout: name the files to check" >&2
    exit 2
  }
  mapfile -d '' files < <(cd "$root" && git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc')
  files=("${files[@]/#/$root/}")
fi

# One run over every file; each misformatted line is reported as
# "FILE:LINE:COLUMN: error: code should be clang-formatted".
status=0
report=$(clang-format --dry-run -Werror --ferror-limit=1 --style="file:$root/.clang-format" "${files[@]}" 2>&1) ||
  status=$?
[ "$status" = 0 ] && { echo "${#files[@]} files formatted as .clang-format says"; exit 0; }
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
  echo "$report" >&2
  echo "error: clang-format failed" >&2
  exit 2
fi
for file in "${bad[@]}"; do echo "not formatted: ${file#"$root"/}" >&2; done
echo "error: ${#bad[@]} of ${#files[@]} files differ from .clang-format; fix them with: clang-format -i FILE..." >&2
exit 1
