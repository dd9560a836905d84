"""render_sequence writes the files `skyfork render` writes, byte for byte,
for whole ranges and for chunks of them."""

import shutil
import subprocess
import warnings

import numpy as np
import pytest

import skyfork
from support import plate, read_png, write_png

W, H = 96, 64
KEYS = [("Conductivity State", 0, 0), ("Conductivity State", 9, 20), ("Origin", 0, (10, 5)),
        ("Origin", 9, (90, 20))]


def animated():
    effect = skyfork.Effect(lightning_type="Strike", forking=0.4)
    for name, frame, value in KEYS:
        effect.key(name, frame, value)
    return effect


def cli_sequence(cli, out, frames, *extra):
    args = [str(cli), "render", "--frames", frames, "--set", "Lightning Type=Strike", "--set", "Forking=0.4",
            "--quiet", "--out", str(out), *map(str, extra)]
    for name, frame, value in KEYS:
        text = ",".join(map(str, value)) if isinstance(value, tuple) else str(value)
        args += ["--key", f"{name}@{frame}={text}"]
    subprocess.run(args, check=True)


@pytest.mark.parametrize("layer_kind", ["transparent", "array", "png sequence"])
def test_files_equal_the_renderers_in_chunks(cli, tmp_path, layer_kind):
    mine, theirs = tmp_path / "mine", tmp_path / "theirs"
    mine.mkdir()
    theirs.mkdir()
    if layer_kind == "transparent":
        layer, cli_layer = None, ["--size", f"{W}x{H}"]
    elif layer_kind == "array":
        layer = plate(W, H)
        cli_layer = ["--input", write_png(tmp_path / "plate.png", layer)]
    else:
        for f in range(2, 10):
            write_png(tmp_path / f"in_{f:03d}.png", plate(W, H, seed=f))
        layer = str(tmp_path / "in_%03d.png")
        cli_layer = ["--input", layer]
    cli_sequence(cli, theirs / "f_%04d.png", "2-9", *cli_layer)
    seen = []
    for chunk in (range(2, 5), range(5, 6), "6-9"):
        skyfork.render_sequence(animated(), mine / "f_%04d.png", chunk, layer=layer,
                                size=(W, H) if layer is None else None, jobs=2,
                                progress=lambda done, total: seen.append((done, total)))
    assert sorted(p.name for p in mine.iterdir()) == sorted(p.name for p in theirs.iterdir())
    for path in theirs.iterdir():
        assert (mine / path.name).read_bytes() == path.read_bytes(), path.name
    assert seen == [(1, 3), (2, 3), (3, 3), (1, 1), (1, 4), (2, 4), (3, 4), (4, 4)]


def test_one_frame_and_the_frame_render_gives(tmp_path):
    effect = animated()
    skyfork.render_sequence(effect, tmp_path / "still.png", 7, size=(W, H))
    np.testing.assert_array_equal(read_png(tmp_path / "still.png"), effect.render(size=(W, H), frame=7))


def test_existing_files_are_kept_unless_overwritten(tmp_path):
    target = tmp_path / "f_%02d.png"
    skyfork.render_sequence(skyfork.Effect(), target, range(0, 2), size=(W, H))
    before = (tmp_path / "f_01.png").read_bytes()
    with pytest.raises(ValueError, match="f_00.png"):
        skyfork.render_sequence(skyfork.Effect(forking=1), target, range(0, 2), size=(W, H))
    assert (tmp_path / "f_01.png").read_bytes() == before
    skyfork.render_sequence(skyfork.Effect(forking=1), target, range(0, 2), size=(W, H), overwrite=True)
    assert (tmp_path / "f_01.png").read_bytes() != before


REFUSED = [
    (dict(output="f.png", frames=range(0, 3)), ValueError, "%"),
    (dict(output="f_%d.xyz", frames=range(0, 3)), ValueError, "xyz"),
    (dict(output="f_%d.png", frames=range(0, 3, 2)), ValueError, "step"),
    (dict(output="f_%d.png", frames=range(3, 3)), ValueError, "range"),
    (dict(output="f_%d.png", frames="5-2"), ValueError, "5"),
    (dict(output="f_%d.png", frames=2.5), TypeError, "float"),
    (dict(output="f_%d.png", frames=range(0, 2), jobs=0), ValueError, "jobs must be 1 to 256"),
    (dict(output="f_%d.png", frames=range(0, 2), downsample=9), ValueError, "downsample"),
    (dict(output="f_%d.png", frames=2**64), ValueError, "frames must be 0 to 1073741823"),
    (dict(output="f_%d.png", frames=range(0, 2**70)), ValueError, "frames must be 0 to 1073741823"),
    (dict(output="f_%d.png", frames=range(0, 2), jobs=2**70), ValueError, "jobs must be 1 to 256"),
    (dict(output="f_%d.png", frames=range(0, 2), downsample=-2**70), ValueError, "downsample must be 1 to 8"),
    (dict(output="f.mp4", frames=range(0, 2), fps=10**400), ValueError, "fps"),
    (dict(output="no/such/folder/f_%d.png", frames=range(0, 2)), ValueError, "folder"),
]


@pytest.mark.parametrize("kwargs, error, named", REFUSED, ids=[repr(c[0])[:60] for c in REFUSED])
def test_bad_sequences_are_refused_before_anything_is_written(tmp_path, kwargs, error, named):
    kwargs = dict(kwargs)
    output = tmp_path / kwargs.pop("output")
    with pytest.raises(error, match=named):
        skyfork.render_sequence(skyfork.Effect(), output, size=(W, H), **kwargs)
    assert not any(tmp_path.iterdir())


def test_an_exception_from_progress_stops_the_sequence(tmp_path):
    class Stop(Exception):
        pass

    def progress(done, total):
        if done == 2:
            raise Stop("enough")

    with pytest.raises(Stop, match="enough"):
        skyfork.render_sequence(skyfork.Effect(), tmp_path / "f_%02d.png", range(0, 30), size=(W, H), jobs=1,
                                progress=progress)
    kept = sorted(p.name for p in tmp_path.iterdir())
    assert kept[:2] == ["f_00.png", "f_01.png"] and len(kept) < 30
    assert kept == [f"f_{i:02d}.png" for i in range(len(kept))]


def test_a_video_is_the_renderers_file(cli, tmp_path):
    import shutil

    if shutil.which("ffmpeg") is None:
        pytest.skip("ffmpeg is not installed (Debian: apt-get install ffmpeg)")
    skyfork.render_sequence(animated(), tmp_path / "mine.mov", "2-9", size=(W, H), jobs=2)
    cli_sequence(cli, tmp_path / "theirs.mov", "2-9", "--size", f"{W}x{H}")
    # ProRes 4444 with alpha, encoded by the same ffmpeg: the same bytes
    assert (tmp_path / "mine.mov").read_bytes() == (tmp_path / "theirs.mov").read_bytes()


def test_skip_existing_renders_only_the_missing_frames(cli, tmp_path):
    mine, theirs = tmp_path / "mine", tmp_path / "theirs"
    mine.mkdir()
    theirs.mkdir()
    cli_sequence(cli, theirs / "f_%04d.png", "0-5", "--size", f"{W}x{H}")
    skyfork.render_sequence(animated(), mine / "f_%04d.png", range(0, 6), size=(W, H))
    (mine / "f_0003.png").unlink()
    # a whole frame there counts as finished, even another frame's picture
    other = (theirs / "f_0004.png").read_bytes()
    (mine / "f_0001.png").write_bytes(other)
    # an unfinished one does not: it is rendered again, with a warning
    (mine / "f_0002.png").write_bytes((theirs / "f_0002.png").read_bytes()[:-40])
    (mine / "f_0005.png").write_bytes(b"")
    with pytest.warns(RuntimeWarning) as said:
        skyfork.render_sequence(animated(), mine / "f_%04d.png", range(0, 6), size=(W, H), skip_existing=True)
    notes = [str(w.message) for w in said]
    assert any("f_0002.png\" ends inside its IDAT chunk" in n and "rendering it again" in n for n in notes), notes
    assert any("f_0005.png\" is empty" in n for n in notes), notes
    assert (mine / "f_0001.png").read_bytes() == other
    for name in ("f_0000.png", "f_0002.png", "f_0003.png", "f_0005.png"):
        assert (mine / name).read_bytes() == (theirs / name).read_bytes(), name
    # nothing left to do is no error
    skyfork.render_sequence(animated(), mine / "f_%04d.png", range(0, 6), size=(W, H), skip_existing=True)


def test_what_the_command_warns_of_is_said_as_runtime_warnings(tmp_path):
    opaque = plate(W, H)
    opaque[..., 3] = 255
    cases = [
        # said while planning: the layer given is left out of the frames
        ({"composite_on_original": False}, opaque, "drops the input's picture"),
        # said by the job as it renders: nothing for the obstacle to steer by
        ({"alpha_obstacle": 40}, opaque, "\"Alpha Obstacle\" is set but the layer has no transparency"),
    ]
    for n, (values, layer, said) in enumerate(cases):
        with pytest.warns(RuntimeWarning, match=said):
            skyfork.render_sequence(skyfork.Effect(lightning_type="Strike", **values), tmp_path / f"w{n}_%d.png",
                                    range(0, 2), layer=layer)
    # as errors, the job's warning stops it: nothing half-written is left
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning, match="no transparency"):
            skyfork.render_sequence(skyfork.Effect(alpha_obstacle=40), tmp_path / "e_%d.png", range(0, 4),
                                    layer=opaque)
    assert not [p for p in tmp_path.iterdir() if p.name.startswith(".")], "temporary files left behind"


def test_a_deep_layer_gives_deep_frames_as_render_does(tmp_path):
    if shutil.which("ffmpeg") is None:
        pytest.skip("ffmpeg is not installed (Debian: apt-get install ffmpeg)")
    rgba = plate(W, H)
    rgba[..., 3] = 255
    fine = rgba.astype(np.uint16) * 257 + np.uint16(90) * (rgba < 255)
    floats = rgba.astype(np.float32) / 255 + np.float32(0.3 / 255)
    effect = animated()
    for name, layer, out, decoded, dtype in [("uint16", fine, "d_%d.png", "rgba64le", np.uint16),
                                             ("float32", floats, "f_%d.exr", "gbrapf32le", np.float32)]:
        skyfork.render_sequence(effect, tmp_path / out, range(0, 2), layer=layer)
        for frame in range(2):
            raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(tmp_path / (out % frame)), "-f", "rawvideo",
                                  "-pix_fmt", decoded, "-"], check=True, capture_output=True).stdout
            got = np.frombuffer(raw, dtype)
            if dtype == np.float32:  # planar G B R A
                got = got.reshape(4, H, W)[[2, 0, 1, 3]].transpose(1, 2, 0)
            else:
                got = got.reshape(H, W, 4)
            expected = effect.render(layer, frame=frame)  # float32 layers are written as float EXRs
            np.testing.assert_array_equal(got, expected, err_msg=f"{name} frame {frame}")
