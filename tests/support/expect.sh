# Sourced by the shell tests: expect STATUS [WORDS...] -- COMMAND...
# runs COMMAND and, unless it exits STATUS with every WORDS in its output
# (a WORDS starting with ! must be absent), prints what it did and sets
# failed=1. Each WORDS is matched as a fixed string.
failed=0
expect() {
  local want=$1 needles=() report got needle
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    needles+=("$1")
    shift
  done
  shift
  report=$("$@" 2>&1)
  got=$?
  local wrong=()
  [ "$got" = "$want" ] || wrong+=("exit $got, expected $want")
  for needle in "${needles[@]}"; do
    if [ "${needle:0:1}" = "!" ]; then
      ! grep -qF -- "${needle:1}" <<<"$report" || wrong+=("\"${needle:1}\" present")
    else
      grep -qF -- "$needle" <<<"$report" || wrong+=("no \"$needle\"")
    fi
  done
  if [ ${#wrong[@]} -gt 0 ]; then
    echo "FAIL: $*: $(IFS=';'; echo "${wrong[*]}"), in:"
    echo "$report"
    failed=1
  fi
}
