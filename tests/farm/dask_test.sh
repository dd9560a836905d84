#!/usr/bin/env bash
# skyfork.dask on a LocalCluster of worker processes (dask_cluster.py), with
# Debian's interpreter and the module of this build. Exits 77 (skipped) where
# python3-distributed or the Python module is missing.
set -euo pipefail
python=${SKYFORK_PYTHON:-/usr/bin/python3}
module=${SKYFORK_BUILD_DIR:?}/python
if ! "$python" -c 'import distributed' 2>/dev/null; then
  echo "SKIPPED: $python has no distributed (apt-get install python3-distributed)"
  exit 77
fi
if [ ! -f "$module/skyfork/__init__.py" ]; then
  echo "SKIPPED: this build has no Python module (python3-dev and python3-pybind11)"
  exit 77
fi
# Short, whatever the checkout's path: the cluster's processes keep their
# scratch and any local sockets under it.
work=$(mktemp -d /tmp/sf.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
PYTHONPATH=$module "$python" "$(dirname "$0")/dask_cluster.py" "${SKYFORK_CLI:?}" "$work"
cd /
rm -rf "$work"
