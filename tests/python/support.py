"""Helpers of the Python module's tests: paths of the build, PNG files, layers, subprocesses."""

import os
import pathlib
import subprocess
import sys

import numpy as np
from PIL import Image

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("SKYFORK_BUILD_DIR", SOURCE_DIR / "build" / "dev")).resolve()
CLI = pathlib.Path(os.environ.get("SKYFORK_CLI", BUILD_DIR / "bin" / "skyfork"))
SLOW_PLUGIN = BUILD_DIR / "test_plugins" / "libskyfork_slow.so"


def read_png(path):
    """An 8-bit RGBA PNG as a (H, W, 4) uint8 array."""
    with Image.open(path) as image:
        assert image.mode == "RGBA", f"{path} is {image.mode}, not RGBA"
        return np.asarray(image).copy()


def write_png(path, array):
    Image.fromarray(array, "RGBA" if array.shape[2] == 4 else "RGB").save(path)
    return path


def plate(width, height, channels=4, seed=1):
    """A small layer with colour gradients and holes in its alpha, so that
    compositing and the alpha obstacle have something to work with."""
    y, x = np.mgrid[0:height, 0:width]
    rgba = np.empty((height, width, 4), np.uint8)
    rgba[..., 0] = (x * 255 // max(1, width - 1)).astype(np.uint8)
    rgba[..., 1] = (y * 255 // max(1, height - 1)).astype(np.uint8)
    rgba[..., 2] = np.random.default_rng(seed).integers(0, 256, (height, width), dtype=np.uint8)
    rgba[..., 3] = np.where((x // 16 + y // 12) % 3 == 0, 0, 255).astype(np.uint8)
    rgba[height // 2:, :, 3] = 255
    return rgba if channels == 4 else rgba[..., :3].copy()


def run_python(code, env=None, timeout=120, **kwargs):
    """Runs code in a fresh interpreter (this one), with this environment plus env."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([sys.executable, "-c", code], env=full_env, timeout=timeout, capture_output=True,
                          text=True, **kwargs)
