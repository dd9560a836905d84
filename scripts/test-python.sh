#!/usr/bin/env bash
# The Python module's tests: pytest under Debian's interpreter, importing the
# module from a build folder as a user does (PYTHONPATH), comparing its frames
# with that build's `skyfork render`. Usage: scripts/test-python.sh [BUILD_DIR]
# (default build/dev, the dev preset's, as scripts/test.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/dev}")
python=${SKYFORK_PYTHON:-/usr/bin/python3}

# pytest and what the examples and the install tests use: Pillow,
# matplotlib, Blender, setuptools, wheel and venv for pip.
scripts/install-deps.sh python3-pytest python3-pil python3-matplotlib python3-setuptools python3-wheel \
  python3-venv blender

if [ ! -f "$build/python/skyfork/__init__.py" ]; then
  echo "error: no Python module in $build/python; configure with python3-dev and python3-pybind11 installed" \
       "(scripts/install-deps.sh) and build" >&2
  exit 1
fi
export PYTHONPATH="$build/python" SKYFORK_BUILD_DIR="$build"
status=0
"$python" -m pytest tests/python -q -rs -p no:cacheprovider || status=$?
if [ "$status" -eq 5 ]; then
  echo "error: pytest collected no tests from tests/python" >&2
  exit 1
fi
exit "$status"
