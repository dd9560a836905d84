"""Builds the extension through the project's CMake build (see pyproject.toml).

Environment:
  SKYFORK_CMAKE_BUILD_DIR  a CMake build folder to build in (and reuse); by
                           default build/pip in the project. A folder that
                           is already configured keeps its settings.
  SKYFORK_CMAKE_ARGS       extra arguments for the first configuration.
  CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: the processor count).
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent


def version():
    text = (PROJECT / "CMakeLists.txt").read_text()
    return re.search(r"project\(Skyfork VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(os.environ.get("SKYFORK_CMAKE_BUILD_DIR", PROJECT / "build" / "pip")).resolve()
        if not (build / "CMakeCache.txt").exists():
            # The interpreter the module is for: this one, or the one a venv was made from.
            python = os.path.realpath(getattr(sys, "_base_executable", sys.executable))
            # The release preset's build, in a folder of its own, without what the module does not need.
            subprocess.run(["cmake", "--preset", "release", "-S", str(PROJECT), "-B", str(build),
                            f"-DPython3_EXECUTABLE={python}", "-DSKYFORK_BUILD_FREI0R=OFF",
                            *shlex.split(os.environ.get("SKYFORK_CMAKE_ARGS", ""))], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "skyfork_python", "-j", jobs], check=True)
        package = build / "python" / "skyfork"
        built = sorted(package.glob("_skyfork*.so"))
        if not built:
            raise RuntimeError(f"CMake built no _skyfork module in {package}: is pybind11 installed "
                               "(python3-pybind11) for this interpreter?")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)
        # the plug-in beside the module, where the module looks first
        shutil.copyfile((package / "libskyfork.so").resolve(), target.parent / "libskyfork.so")


setup(
    version=version(),
    packages=["skyfork"],
    ext_modules=[Extension("skyfork._skyfork", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
