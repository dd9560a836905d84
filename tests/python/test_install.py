"""The three ways to install: from the build tree (PYTHONPATH, as every other
test runs), `cmake --install` into the interpreter's site folder, and
`pip install .` with no network into a fresh venv. Each installed module is
run without the build tree in sight and must give the build tree's frames."""

import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

import skyfork
from support import BUILD_DIR, SOURCE_DIR

PROBE = ("import sys, numpy, skyfork; "
         "numpy.save(sys.argv[1], skyfork.Effect(lightning_type='Omni').render(size=(64, 40), downsample=2)); "
         "print(skyfork.__file__); print(skyfork.plugin_path())")


def outside_env():
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "SKYFORK_PLUGIN")}
    return env


def check_installed(python, tmp_path, env, root):
    frame = tmp_path / "frame.npy"
    done = subprocess.run([str(python), "-c", PROBE, str(frame)], env=env, cwd=tmp_path, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    module, plugin = done.stdout.split()
    assert pathlib.Path(module).is_relative_to(root) and pathlib.Path(plugin).is_relative_to(root), done.stdout
    np.testing.assert_array_equal(np.load(frame),
                                  skyfork.Effect(lightning_type="Omni").render(size=(64, 40), downsample=2))


def cmake():
    found = shutil.which("cmake")
    if found is None:
        pytest.skip("cmake is not installed")
    if not (BUILD_DIR / "CMakeCache.txt").exists():
        pytest.skip(f"{BUILD_DIR} is not a CMake build folder")
    return found


def test_cmake_install_puts_a_working_package_in_the_site_folder(tmp_path):
    stage = tmp_path / "stage"
    subprocess.run([cmake(), "--install", str(BUILD_DIR), "--component", "python"], check=True,
                   env=dict(os.environ, DESTDIR=str(stage)), capture_output=True)
    packages = list(stage.rglob("skyfork/__init__.py"))
    assert len(packages) == 1, packages
    site = packages[0].parent.parent
    # where it went is the interpreter's own site folder, under DESTDIR
    import sysconfig
    assert "/" + str(site.relative_to(stage)) == sysconfig.get_path("platlib")
    check_installed(sys.executable, tmp_path, dict(outside_env(), PYTHONPATH=str(site)), site)


def test_pip_installs_into_a_fresh_venv_without_network(tmp_path):
    cmake()
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    # the build folder the tests already built is reused, so pip compiles nothing anew
    env = dict(outside_env(), SKYFORK_CMAKE_BUILD_DIR=str(BUILD_DIR), PIP_NO_CACHE_DIR="1")
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q",
                           str(SOURCE_DIR / "python")], env=env, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    check_installed(python, tmp_path, outside_env(), venv)


def test_a_plugin_that_cannot_load_is_a_host_error_that_names_it(tmp_path):
    from support import run_python

    missing = tmp_path / "libskyfork.so"
    done = run_python("import skyfork\n"
                      "try:\n    skyfork.Effect()\nexcept skyfork.HostError as e:\n    print(e)\n",
                      env={"SKYFORK_PLUGIN": str(missing)})
    assert done.returncode == 0, done.stderr
    assert str(missing) in done.stdout, done.stdout
