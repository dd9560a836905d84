#!/usr/bin/env bash
# frei0r's own plug-in harness, frei0r-run (frei0r's test/frei0r-run.c),
# over the built adapter: it loads the filter as a host does, sets every
# parameter (texts as the two-byte "0") and renders frames. Built here with
# the build's sanitizers, so that in the sanitizer stage a read past a text's
# end, a leak or undefined behaviour fails the test.
#
# frei0r-run comes from SKYFORK_FREI0R_RUN, else from PATH, else is built
# from a frei0r source tree: SKYFORK_FREI0R_SOURCE, else build/third_party/frei0r
# (scripts/test-sanitizers.sh fetches it there; it is never part of this
# tree). Exits 77 (skipped) with neither.
set -euo pipefail
adapter=${SKYFORK_FREI0R:?the built adapter}
source_dir=${SKYFORK_SOURCE_DIR:?}
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT

run=${SKYFORK_FREI0R_RUN:-$(command -v frei0r-run || true)}
if [[ -z "$run" ]]; then
  frei0r=${SKYFORK_FREI0R_SOURCE:-$source_dir/build/third_party/frei0r}
  if [[ ! -f "$frei0r/test/frei0r-run.c" ]]; then
    echo "SKIPPED: no frei0r-run and no frei0r source at $frei0r (scripts/test-sanitizers.sh fetches it;" \
         "or set SKYFORK_FREI0R_SOURCE or SKYFORK_FREI0R_RUN)"
    exit 77
  fi
  # The harness's own code under AddressSanitizer (its test pattern shifts
  # into the sign bit, which is frei0r's to mend); linked with every runtime
  # the adapter was built with, by the C++ compiler for their C++ parts.
  compile=(-g -O1)
  link=()
  if [[ "${SKYFORK_SANITIZED:-OFF}" == ON ]]; then
    compile+=(-fsanitize=address -fno-omit-frame-pointer)
    link+=(-fsanitize=address,undefined)
  fi
  run=$work/frei0r-run
  for file in frei0r-run test-pattern; do
    "${SKYFORK_CXX:-c++}" "${compile[@]}" -I "$frei0r/include" -I "$frei0r/test" -x c -c \
      "$frei0r/test/$file.c" -o "$work/$file.o" 2>>"$work/build.log" || {
      echo "FAILED: frei0r-run does not build:" >&2
      cat "$work/build.log" >&2
      exit 1
    }
  done
  "${SKYFORK_CXX:-c++}" "${link[@]}" "$work/frei0r-run.o" "$work/test-pattern.o" -o "$run" -ldl -lm \
    2>>"$work/build.log" || {
    echo "FAILED: frei0r-run does not link:" >&2
    cat "$work/build.log" >&2
    exit 1
  }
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
