#!/usr/bin/env bash
# frei0r's own plug-in harness, frei0r-run (frei0r's test/frei0r-run.c),
# over the built adapter: it loads the filter as a host does, sets every
# parameter (texts as the two-byte "0") and renders frames. In the sanitizer
# stage the adapter is sanitized, so a read past a text's end, a leak or
# undefined behaviour fails the test.
#
# frei0r-run is frei0r's, not this project's, and Debian does not package
# it: it comes from SKYFORK_FREI0R_RUN, else from PATH (a frei0r release's
# build, made sanitized for the sanitizer stage). Exits 77 (skipped) without.
set -euo pipefail
adapter=${SKYFORK_FREI0R:?the built adapter}
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT

run=${SKYFORK_FREI0R_RUN:-$(command -v frei0r-run || true)}
if [[ -z "$run" ]]; then
  echo "SKIPPED: no frei0r-run (frei0r's harness, from a frei0r release; put it on PATH or set SKYFORK_FREI0R_RUN)"
  exit 77
fi

# frei0r-run keeps the plug-in's path in 256 bytes: a short name for it.
ln -s "$adapter" "$work/skyfork.so"
status=0
"$run" -d -f 5 -p "$work/skyfork.so" >"$work/out" 2>"$work/err" || status=$?
if [[ $status -ne 0 ]] || grep -q 'Sanitizer\|runtime error' "$work/err"; then
  echo "FAILED: frei0r-run exited $status over the adapter:" >&2
  cat "$work/err" >&2
  exit 1
fi
grep -q "Test completed successfully" "$work/out" || {
  echo "FAILED: frei0r-run did not complete:" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
}
echo "ok: frei0r-run rendered 5 frames with every parameter set (sanitized: ${SKYFORK_SANITIZED:-OFF})"
