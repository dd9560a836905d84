"""Fixtures of the Python module's tests.

Run through scripts/test-python.sh, or by hand from a build tree:

    PYTHONPATH=build/dev/python SKYFORK_BUILD_DIR=build/dev /usr/bin/python3 -m pytest tests/python

The module is imported as a user imports it (PYTHONPATH); the renderer
(SKYFORK_CLI, default <build>/bin/skyfork) gives the frames it must equal.
"""

import subprocess

import pytest

from support import BUILD_DIR, CLI, SLOW_PLUGIN, read_png

try:
    import skyfork  # noqa: F401
except ImportError as error:  # a set-up problem, said plainly
    raise pytest.UsageError(
        f"cannot import skyfork ({error}); set PYTHONPATH to the build tree's python folder, "
        f"e.g. PYTHONPATH={BUILD_DIR / 'python'}") from error


@pytest.fixture(scope="session")
def cli():
    if not CLI.exists():
        pytest.skip(f"the renderer {CLI} is not built; build the skyfork_cli target")
    return CLI


@pytest.fixture
def render_cli(cli, tmp_path):
    """Runs `skyfork render ARGS --out F.png` and returns the frame it wrote."""
    counter = iter(range(1_000_000))

    def run(*args):
        out = tmp_path / f"cli_{next(counter)}.png"
        subprocess.run([str(cli), "render", *map(str, args), "--quiet", "--out", str(out)], check=True,
                       stdin=subprocess.DEVNULL)
        return read_png(out)

    return run


@pytest.fixture(scope="session")
def slow_plugin():
    if not SLOW_PLUGIN.exists():
        pytest.skip(f"the slowed-down test plug-in {SLOW_PLUGIN} is not built (python_slow_effect target)")
    return SLOW_PLUGIN
