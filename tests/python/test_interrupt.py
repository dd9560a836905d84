"""Ctrl-C during a render raises KeyboardInterrupt promptly, through the
effect's abort poll, and leaves the module ready for the next render.

The renders here use a test build of the plug-in that spends a minute
polling for an abort before each render: without cancellation reaching the
effect, each case would hang until its timeout."""

import signal
import subprocess
import sys
import textwrap
import time

import numpy as np

import skyfork
from support import read_png


def start(code, slow_plugin, **env):
    full_env = {"SKYFORK_PLUGIN": str(slow_plugin), "PYTHONUNBUFFERED": "1", **env}
    import os
    merged = dict(os.environ)
    merged.update(full_env)
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], env=merged, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def interrupt_when_ready(child, marker="rendering"):
    line = child.stdout.readline()
    assert line.strip() == marker, line + child.stderr.read()
    time.sleep(0.3)  # well inside the render
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=20)
    return out, err


def test_ctrl_c_stops_a_render_and_the_next_one_is_right(slow_plugin, tmp_path):
    code = f"""
        import os, time, numpy, skyfork
        effect = skyfork.Effect(lightning_type="Strike")
        print("rendering")
        try:
            effect.render(size=(96, 64))
            print("finished")
        except KeyboardInterrupt:
            print("interrupted")
        os.environ["SKYFORK_SLOW_SECONDS"] = "0"
        numpy.save({str(tmp_path / "after.npy")!r}, effect.render(size=(96, 64)))
    """
    child = start(code, slow_plugin)
    out, err = interrupt_when_ready(child)
    assert child.returncode == 0, err
    assert out.split() == ["interrupted"], out + err
    expected = skyfork.Effect(lightning_type="Strike").render(size=(96, 64))
    np.testing.assert_array_equal(np.load(tmp_path / "after.npy"), expected)


def test_an_uncaught_ctrl_c_ends_the_program_as_python_does(slow_plugin):
    child = start("""
        import skyfork
        print("rendering")
        skyfork.Effect().render(size=(32, 32))
    """, slow_plugin)
    out, err = interrupt_when_ready(child)
    # Python ends by the signal itself, so that its parent sees Ctrl-C
    assert child.returncode == -signal.SIGINT and "KeyboardInterrupt" in err, err


def test_ctrl_c_stops_a_sequence_keeping_whole_frames(slow_plugin, tmp_path):
    code = f"""
        import os, skyfork
        def progress(done, total):
            if done == 2:
                os.environ["SKYFORK_SLOW_SECONDS"] = "60"
                print("rendering")
        os.environ["SKYFORK_SLOW_SECONDS"] = "0"
        try:
            skyfork.render_sequence(skyfork.Effect(), {str(tmp_path / "f_%02d.png")!r}, range(0, 6),
                                    size=(48, 32), jobs=1, progress=progress)
        except KeyboardInterrupt as e:
            print("interrupted:", e)
    """
    child = start(code, slow_plugin)
    out, err = interrupt_when_ready(child)
    assert child.returncode == 0, err
    kept = sorted(p.name for p in tmp_path.iterdir())
    # frames that started before the slowdown may have been written too,
    # always in order from the first, never the slowed ones
    assert 2 <= len(kept) < 6 and kept == [f"f_{i:02d}.png" for i in range(len(kept))], kept
    assert "interrupted:" in out and kept[0] in out and kept[-1] in out, out
    for name in kept:
        assert read_png(tmp_path / name).shape == (32, 48, 4)
