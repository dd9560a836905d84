"""The options skyfork render takes, given to the module as keywords: a
matte, motion blur, a video's sound and its codec make the frames and files
the renderer makes with the same options, in render_sequence and in
Effect.render."""

import shutil
import subprocess

import numpy as np
import pytest

import skyfork
from support import plate, read_png, write_png

W, H = 96, 64


def needs_ffmpeg():
    if shutil.which("ffmpeg") is None or shutil.which("ffprobe") is None:
        pytest.skip("ffmpeg is not installed (Debian: apt-get install ffmpeg)")


def render(cli, *args):
    subprocess.run([str(cli), "render", "--quiet", *map(str, args)], check=True, stdin=subprocess.DEVNULL)


def decoded(path, stream):
    """The frame-by-frame (or packet) checksums ffmpeg decodes from one stream."""
    lines = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-map", stream, "-f", "framemd5", "-"],
                           check=True, capture_output=True, text=True).stdout.splitlines()
    return [line for line in lines if not line.startswith("#")]


def matte(width, height):
    """White where the bolts may go; a black pillar across the middle."""
    rgba = np.full((height, width, 4), 255, np.uint8)
    rgba[:, width // 2 - 8:width // 2 + 8, :3] = 0
    return rgba


def crawling():
    effect = skyfork.Effect(lightning_type="Strike", alpha_obstacle=60, forking=0.5)
    effect.crawl(24, fps=24, frames=range(0, 4))
    return effect


CRAWL = ["--set", "Lightning Type=Strike", "--set", "Alpha Obstacle=60", "--set", "Forking=0.5",
         "--crawl", "24", "--fps", "24"]

SEQUENCES = [
    ("matte by luma", dict(matte="matte.png", matte_channel="luma"), ["--matte", "matte.png", "--matte-channel",
                                                                      "luma"]),
    ("matte, channel chosen", dict(matte="matte.png"), ["--matte", "matte.png"]),
    ("motion blur", dict(motion_blur=(3, 0.75)), ["--motion-blur", "3:0.75"]),
    ("motion blur and matte", dict(motion_blur="2", matte="matte.png"), ["--motion-blur", "2", "--matte",
                                                                        "matte.png"]),
]


@pytest.mark.parametrize("options, flags", [(c[1], c[2]) for c in SEQUENCES], ids=[c[0] for c in SEQUENCES])
def test_sequences_equal_the_renderers(cli, tmp_path, options, flags):
    write_png(tmp_path / "plate.png", plate(W, H))
    write_png(tmp_path / "matte.png", matte(W, H))
    options = {k: (str(tmp_path / v) if k == "matte" else v) for k, v in options.items()}
    flags = [str(tmp_path / f) if f == "matte.png" else f for f in flags]
    (tmp_path / "mine").mkdir()
    (tmp_path / "theirs").mkdir()
    skyfork.render_sequence(crawling(), tmp_path / "mine" / "f_%02d.png", range(0, 4), layer=tmp_path / "plate.png",
                            jobs=2, **options)
    render(cli, "--input", tmp_path / "plate.png", "--frames", "0-3", *CRAWL, *flags, "--out",
           tmp_path / "theirs" / "f_%02d.png")
    for f in range(4):
        name = f"f_{f:02d}.png"
        assert (tmp_path / "mine" / name).read_bytes() == (tmp_path / "theirs" / name).read_bytes(), name


def test_a_frame_with_matte_and_motion_blur_equals_the_renderers(cli, tmp_path):
    layer, alpha = plate(W, H), matte(W, H)
    write_png(tmp_path / "plate.png", layer)
    write_png(tmp_path / "matte.png", alpha)
    effect = crawling()
    for frame, options, flags in [
            (2, dict(matte=alpha), ["--matte", tmp_path / "matte.png"]),
            (3, dict(motion_blur=4), ["--motion-blur", "4"]),
            (1, dict(matte=alpha, matte_channel="alpha", motion_blur=(2, 1.0)),
             ["--matte", tmp_path / "matte.png", "--matte-channel", "alpha", "--motion-blur", "2:1"])]:
        out = tmp_path / f"theirs_{frame}.png"
        render(cli, "--input", tmp_path / "plate.png", "--frames", "0-3", *CRAWL, *flags, "--out",
               tmp_path / "t_%d.png", "-y")
        shutil.move(tmp_path / f"t_{frame}.png", out)
        np.testing.assert_array_equal(effect.render(layer, frame=frame, **options), read_png(out))
    # Without a matte or a shutter the frame is the plain render's.
    np.testing.assert_array_equal(effect.render(layer, frame=2, motion_blur=1), effect.render(layer, frame=2))


def test_a_video_with_sound_and_a_codec_equals_the_renderers(cli, tmp_path):
    needs_ffmpeg()
    clip = tmp_path / "clip.mp4"
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=24:duration=1",
                    "-f", "lavfi", "-i", "sine=frequency=330:duration=1", "-c:v", "libx264", "-pix_fmt",
                    "yuv420p", "-c:a", "aac", "-shortest", str(clip)], check=True)
    effect = skyfork.Effect(lightning_type="Strike")
    skyfork.render_sequence(effect, tmp_path / "mine.mkv", range(4, 16), layer=clip, audio=True, codec="h264",
                            crf=30)
    render(cli, "--input", clip, "--frames", "4-15", "--set", "Lightning Type=Strike", "--audio", "--codec",
           "h264", "--crf", "30", "--out", tmp_path / "theirs.mkv")
    assert decoded(tmp_path / "mine.mkv", "0:v") == decoded(tmp_path / "theirs.mkv", "0:v")
    sound = decoded(tmp_path / "mine.mkv", "0:a")
    assert sound and sound == decoded(tmp_path / "theirs.mkv", "0:a")


REFUSED = [
    (dict(audio=True), ValueError, "--audio"),  # a transparent layer has no sound
    (dict(matte_channel="luma"), ValueError, "--matte-channel needs a --matte"),
    (dict(motion_blur=0), ValueError, "motion_blur must be 1 to 64"),
    (dict(motion_blur=(2, 1.5)), ValueError, "motion blur"),
    (dict(motion_blur=[1, 2, 3]), TypeError, "motion_blur"),
    (dict(codec="prores"), ValueError, "--codec"),  # PNG frames take no codec
]


@pytest.mark.parametrize("options, error, words", REFUSED, ids=[str(c[0]) for c in REFUSED])
def test_options_the_renderer_refuses_are_refused(tmp_path, options, error, words):
    with pytest.raises(error, match=words):
        skyfork.render_sequence(skyfork.Effect(), tmp_path / "f_%d.png", range(0, 2), size=(W, H), **options)
    assert list(tmp_path.iterdir()) == []


def test_effect_render_refuses_a_matte_it_cannot_use():
    layer = plate(W, H)
    with pytest.raises(ValueError, match="the matte is 8x8"):
        skyfork.Effect().render(layer, matte=np.zeros((8, 8, 4), np.uint8))
    with pytest.raises(ValueError, match="matte_channel needs a matte"):
        skyfork.Effect().render(layer, matte_channel="alpha")
    with pytest.raises(ValueError, match="alpha, luma"):
        skyfork.Effect().render(layer, matte=layer, matte_channel="green")
