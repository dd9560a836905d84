"""Footage driving the bolt from Python: skyfork.track against ``skyfork track``,
render_sequence's react, strike_on_beats and track keywords against
``skyfork render``, and Blender's markers through the documented exporter."""

import json
import shutil
import subprocess

import numpy as np
import pytest

import skyfork
from support import CLI, SOURCE_DIR, read_png

FFMPEG = shutil.which("ffmpeg")
needs_ffmpeg = pytest.mark.skipif(FFMPEG is None, reason="ffmpeg is not installed (apt-get install ffmpeg)")


def ffmpeg(*args):
    subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", *args], check=True)


def square_clip(path):
    """A white square of side 16 on a curve over still noise, 60 frames."""
    ffmpeg("-f", "lavfi", "-i", "color=c=gray:s=192x144:r=25,format=yuv444p,noise=alls=80:allf=u",
           "-f", "lavfi", "-i", "color=c=white:s=16x16:r=25,format=yuv444p", "-filter_complex",
           "[0][1]overlay=x='trunc(88+50*cos(n*0.08))':y='trunc(64+40*sin(n*0.08))':format=yuv444",
           "-frames:v", "60", "-c:v", "ffv1", str(path))
    raw = subprocess.run([FFMPEG, "-loglevel", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         check=True, capture_output=True).stdout
    frames = np.frombuffer(raw, np.uint8).reshape(-1, 144, 192)
    centres = []
    for frame in frames:
        ys, xs = np.nonzero(frame >= 240)
        assert len(xs) == 256
        centres.append((xs.mean() + 0.5, ys.mean() + 0.5))
    return np.array(centres)


def beats_clip(path):
    """Bursts of a tone at 0.52, 1.0 and 1.6 s, with a picture, 2 s."""
    ffmpeg("-f", "lavfi", "-i", "testsrc2=s=96x54:r=25:d=2", "-f", "lavfi", "-i",
           "aevalsrc='if(between(t,0.52,0.72)+between(t,1,1.2)+between(t,1.6,1.8),0.5*sin(2*PI*440*t),0)':"
           "s=48000:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", str(path))


def frames_of(pattern, count):
    return [read_png(str(pattern) % f) for f in range(count)]


@needs_ffmpeg
def test_track_returns_what_skyfork_track_writes(tmp_path):
    clip = tmp_path / "square.mkv"
    truth = square_clip(clip)
    x, y = truth[30]
    seen = []
    rows = skyfork.track(clip, (x, y), frame=30, progress=lambda done, total: seen.append((done, total)))
    assert rows.shape == (60, 5) and rows.dtype == np.float64
    np.testing.assert_array_equal(rows[:, 0], np.arange(60))
    assert not rows[:, 4].any()
    assert np.hypot(rows[:, 1] - truth[:, 0], rows[:, 2] - truth[:, 1]).max() <= 3
    assert seen[-1] == (60, 60) and len(seen) == 60
    subprocess.run([str(CLI), "track", "-i", str(clip), "--point", f"{x!r},{y!r}@30", "--out",
                    str(tmp_path / "t.json"), "-q"], check=True)
    written = json.loads((tmp_path / "t.json").read_text())
    np.testing.assert_array_equal(rows[:, 1:4], np.array(written["points"]))
    # out= writes the same file; a part of the clip tracks just that part.
    part = skyfork.track(clip, ("50%", "50%"), frames=range(10, 20), size=(21, 21), out=tmp_path / "p.json")
    assert part.shape == (10, 5) and part[0, 0] == 10
    assert json.loads((tmp_path / "p.json").read_text())["first"] == 10


@needs_ffmpeg
def test_track_refuses_what_the_command_refuses(tmp_path):
    clip = tmp_path / "square.mkv"
    square_clip(clip)
    with pytest.raises(ValueError, match="lies outside the 192x144 frame"):
        skyfork.track(clip, (500, 20))
    with pytest.raises(ValueError, match="frame 70 is not among the tracked frames 0-59"):
        skyfork.track(clip, (90, 70), frame=70)
    with pytest.raises(ValueError, match="frame must be 0 to 1073741823"):
        skyfork.track(clip, (90, 70), frame=2**31)
    with pytest.raises(TypeError, match=r"point=\(x, y\)"):
        skyfork.track(clip, "90,70")

    def stop(done, total):
        if done == 5:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        skyfork.track(clip, (90, 70), out=tmp_path / "never.json", progress=stop)
    assert not (tmp_path / "never.json").exists()


@needs_ffmpeg
def test_render_sequence_hears_the_sound_as_skyfork_render_does(tmp_path):
    clip = tmp_path / "beats.mp4"
    beats_clip(clip)
    effect = skyfork.Effect(glow_radius=10)
    skyfork.render_sequence(effect, tmp_path / "py_%03d.png", "0-49", layer=clip,
                            react=["Glow Radius=audio:low:0.5", "Core Opacity=audio:-0.3"], strike_on_beats=True)
    subprocess.run([str(CLI), "render", "-i", str(clip), "--set", "Glow Radius=10", "--react",
                    "Glow Radius=audio:low:0.5", "--react", "Core Opacity=audio:-0.3", "--strike-on-beats",
                    "--out", str(tmp_path / "cli_%03d.png"), "-q"], check=True)
    for f, (ours, theirs) in enumerate(zip(frames_of(tmp_path / "py_%03d.png", 50),
                                           frames_of(tmp_path / "cli_%03d.png", 50))):
        np.testing.assert_array_equal(ours, theirs, err_msg=f"frame {f}")
    with pytest.raises(ValueError, match="is a point, and the sound drives sliders"):
        skyfork.render_sequence(effect, tmp_path / "x_%03d.png", "0-9", layer=clip, react="Origin=audio")
    with pytest.raises(TypeError, match="react's items must be texts"):
        skyfork.render_sequence(effect, tmp_path / "x_%03d.png", "0-9", layer=clip, react=[3])


def test_render_sequence_keys_a_point_from_a_track(tmp_path):
    (tmp_path / "t.csv").write_text("frame,x,y\n0,30.25,20\n1,33.5,21\n2,37,22.75\n")
    effect = skyfork.Effect(lightning_type="Strike")
    skyfork.render_sequence(effect, tmp_path / "py_%d.png", "0-2", size=(96, 54),
                            track={"Origin": tmp_path / "t.csv"}, track_offset=(2, -3))
    subprocess.run([str(CLI), "render", "--size", "96x54", "--frames", "0-2", "--set", "Lightning Type=Strike",
                    "--track", f"Origin={tmp_path / 't.csv'}", "--track-offset", "2,-3", "--out",
                    str(tmp_path / "cli_%d.png"), "-q"], check=True)
    for ours, theirs in zip(frames_of(tmp_path / "py_%d.png", 3), frames_of(tmp_path / "cli_%d.png", 3)):
        np.testing.assert_array_equal(ours, theirs)
    with pytest.raises(ValueError, match="holds frames 0-2 and the render is 0-5"):
        skyfork.render_sequence(effect, tmp_path / "x_%d.png", "0-5", size=(96, 54), track={"Origin": tmp_path / "t.csv"})


BLENDER_MARKERS = """
import bpy
clip = bpy.data.movieclips.load({clip!r})
track = clip.tracking.tracks.new(name="Hand", frame=1)
for frame, co, mute in {markers!r}:
    marker = track.markers.insert_frame(frame, co=co)
    marker.mute = mute
"""


@needs_ffmpeg
def test_blender_markers_exported_key_the_point_exactly(tmp_path):
    blender = shutil.which("blender")
    if blender is None:
        pytest.skip("blender is not installed (apt-get install blender)")
    clip = tmp_path / "shot.mp4"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=s=96x54:r=25:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", str(clip))
    # Blender's clip frames count from 1; its markers are fractions of the
    # frame from the bottom-left corner. Frame 3 of the clip is disabled.
    markers = [(1, (0.25, 0.75), False), (2, (0.3125, 0.7), False), (3, (0.5, 0.5), True),
               (4, (0.6, 0.45), False)]
    setup = tmp_path / "markers.py"
    setup.write_text(BLENDER_MARKERS.format(clip=str(clip), markers=markers))
    out = tmp_path / "hand.json"
    done = subprocess.run([blender, "-b", "--factory-startup", "--python", str(setup), "--python",
                           str(SOURCE_DIR / "python" / "examples" / "blender_track_export.py"), "--",
                           "--track", "Hand", "--out", str(out)],
                          capture_output=True, text=True, timeout=180, stdin=subprocess.DEVNULL)
    assert done.returncode == 0 and out.exists(), done.stdout[-2000:] + done.stderr[-2000:]
    effect = skyfork.Effect(lightning_type="Strike", glow_radius=6)
    skyfork.render_sequence(effect, tmp_path / "b_%d.png", "0-3", layer=clip, track={"Origin": out})
    for frame, (_, (u, v), mute) in enumerate(markers):
        held = markers[frame - 1][1] if mute else (u, v)
        expected = skyfork.Effect(lightning_type="Strike", glow_radius=6, origin=(held[0] * 96, (1 - held[1]) * 54))
        skyfork.render_sequence(expected, tmp_path / f"e{frame}_%d.png", frame, layer=clip)
        np.testing.assert_array_equal(read_png(tmp_path / f"b_{frame}.png"), read_png(tmp_path / f"e{frame}_{frame}.png"),
                                      err_msg=f"frame {frame}")
