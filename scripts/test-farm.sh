#!/usr/bin/env bash
# The farm stage: scripts/skyfork-array.sbatch on a Slurm that the test starts
# on 127.0.0.1 (munged, slurmctld, slurmd), skyfork.dask on a LocalCluster of
# worker processes, and the Kubernetes manifest of docs/farm.md run locally
# (the tests labelled "farm"), against a build made by scripts/test.sh.
# Installs Slurm, munge and Dask when missing.
#   scripts/test-farm.sh [BUILD_DIR]      (default build/dev, the dev preset's)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}

scripts/install-deps.sh slurm-wlm munge python3-distributed python3-yaml
ctest --test-dir "$build" --output-on-failure -L farm --timeout 300
