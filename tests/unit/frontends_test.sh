#!/usr/bin/env bash
# Front-ends stand beside each other on the host library: no front-end's
# target links another front-end's targets or was compiled from another
# front-end's headers, but for the uses frontends.txt names (the command
# serves the preview page). Links are the closure CMake computed; headers
# are those ninja recorded for each object. The test's own probe, a target
# that links and includes the command's, must be reported, or the check
# proves nothing.
set -euo pipefail
build=${SKYFORK_BUILD_DIR:?}
list=$build/frontends.txt
[ -s "$list" ] || { echo "no front-end list at $list"; exit 1; }

declare -A folder_of uses_of kind_of owner_of
targets=()
while read -r what name rest; do
  case $what in
    frontend)
      read -r folder kind uses <<<"$rest"
      folder_of[$name]=$folder
      kind_of[$name]=$kind
      uses_of[$name]=" ${uses:-} "
      ;;
    target)
      read -r target _ <<<"$rest"
      owner_of[$target]=$name
      targets+=("$target")
      ;;
  esac
done <"$list"

# Whether front-end $1 may build on front-end $2.
allowed() { [ "$1" = "$2" ] || [[ ${uses_of[$1]} == *" $2 "* ]]; }

declare -A reported
report() {  # frontend message
  reported[$1]=1
  [ "${kind_of[$1]}" = probe ] || echo "FAIL: $2"
}

while read -r what name target objects linked; do
  [ "$what" = target ] || continue
  for other in $linked; do
    theirs=${owner_of[$other]:-}
    if [ -n "$theirs" ] && ! allowed "$name" "$theirs"; then
      report "$name" "$target ($name) links $other ($theirs)"
    fi
  done
done <"$list"

# The probe's object, built here so its headers are recorded.
cmake --build "$build" --target skyfork_frontend_probe >/dev/null
if deps=$(ninja -C "$build" -t deps 2>/dev/null) && [ -n "$deps" ]; then
  current=""
  while IFS= read -r line; do
    if [[ $line != " "* ]]; then
      current=""
      object=${line%%:*}
      case $object in /*) ;; *) object=$build/$object ;; esac
      for target in "${targets[@]}"; do
        if [[ $object == */CMakeFiles/$target.dir/* ]]; then current=$target; break; fi
      done
      continue
    fi
    [ -n "$current" ] || continue
    header=${line#"${line%%[! ]*}"}
    case $header in /*) ;; *) header=$build/$header ;; esac
    name=${owner_of[$current]}
    for theirs in "${!folder_of[@]}"; do
      if [[ $header == "${folder_of[$theirs]}"* ]] && ! allowed "$name" "$theirs"; then
        report "$name" "$current ($name) is compiled from $header of $theirs"
      fi
    done
  done <<<"$deps"
else
  echo "note: no ninja dependency log in $build; headers not checked, links only"
fi

failed=0
for name in "${!kind_of[@]}"; do
  if [ "${kind_of[$name]}" = probe ] && [ -z "${reported[$name]:-}" ]; then
    echo "FAIL: the probe $name, which links and includes the command's, was not reported"
    failed=1
  fi
  if [ "${kind_of[$name]}" = real ] && [ -n "${reported[$name]:-}" ]; then failed=1; fi
done
[ "$failed" = 0 ] && echo "no front-end links or includes another's (${#targets[@]} targets checked)"
exit "$failed"
