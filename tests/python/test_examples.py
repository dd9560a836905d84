"""The examples of docs/python.md run: Pillow, matplotlib, and Blender."""

import os
import runpy
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

import skyfork
from support import BUILD_DIR, SOURCE_DIR, read_png

EXAMPLES = SOURCE_DIR / "python" / "examples"


def example(name):
    return runpy.run_path(str(EXAMPLES / name))


def test_pillow_saves_the_frame_the_module_rendered(tmp_path):
    frame = example("pillow_frame.py")["main"](str(tmp_path / "lit.png"))
    np.testing.assert_array_equal(read_png(tmp_path / "lit.png"), frame)
    assert frame[..., 3].min() == 255  # composited over an opaque plate


def test_matplotlib_draws_the_documentation_figure(tmp_path):
    out = tmp_path / "figure.png"
    example("matplotlib_figure.py")["main"](str(out))
    with Image.open(out) as figure:
        pixels = np.asarray(figure.convert("RGB"))
    assert figure.size == (960, 192)
    # four panels, each with a blue glow on the dark background
    panels = np.array_split(pixels[40:-10, 10:-10], 4, axis=1)
    assert all((p[..., 2].astype(int) - p[..., 0]).max() > 100 for p in panels)


def test_blender_writes_a_lightning_frame_into_an_image(tmp_path):
    blender = shutil.which("blender")
    if blender is None:
        pytest.skip("blender is not installed (Debian: apt-get install blender)")
    out = tmp_path / "blender.png"
    expr = (f"import runpy; runpy.run_path({str(EXAMPLES / 'blender_frame.py')!r}, run_name='example')"
            f"['main']({str(out)!r}, 320, 180)")
    env = dict(os.environ, PYTHONPATH=os.environ.get("PYTHONPATH", str(BUILD_DIR / "python")))
    done = subprocess.run([blender, "-b", "--factory-startup", "--python-use-system-env", "--python-expr", expr],
                          env=env, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    assert done.returncode == 0 and out.exists(), done.stdout[-2000:] + done.stderr[-2000:]
    saved = read_png(out)
    # Blender keeps an 8-bit image as bytes: the frame / 255 and back is exact
    np.testing.assert_array_equal(saved, skyfork.Effect(lightning_type="Strike").render(size=(320, 180)))
