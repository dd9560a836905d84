#!/usr/bin/env bash
# The Indexed Job of docs/farm.md (kubernetes_manifest.py). Exits 77
# (skipped) where python3-yaml is missing.
set -euo pipefail
python=${SKYFORK_PYTHON:-/usr/bin/python3}
if ! "$python" -c 'import yaml' 2>/dev/null; then
  echo "SKIPPED: $python has no yaml (apt-get install python3-yaml)"
  exit 77
fi
work=$(mktemp -d "${SKYFORK_TEST_OUTPUT_DIR:-/tmp}/kubernetes.XXXXXX")
"$python" "$(dirname "$0")/kubernetes_manifest.py" "${SKYFORK_SOURCE_DIR:?}/docs/farm.md" "${SKYFORK_CLI:?}" "$work"
rm -rf "$work"
