"""Frames of the module equal the renderer's for the same values, layers and
downsample factors, whichever form the layer comes in."""

import json
import warnings

import numpy as np
import pytest

import skyfork
from support import plate, write_png

W, H = 160, 96

# id, values (the module's keywords), the same as the renderer's --set texts
LOOKS = [
    ("defaults", {}, []),
    ("strike composited", {"lightning_type": "Strike", "composite_on_original": True},
     ["Lightning Type=Strike", "Composite on Original=on"]),
    ("omni by its labels", {"lightning_type": "Omni", "origin": (80, 48), "outer_radius": (150, 20),
                            "glow_color": "#FF8020", "core_radius": 3.5},
     ["Lightning Type=Omni", "Origin=80,48", "Outer Radius=150,20", "Glow Color=#FF8020", "Core Radius=3.5"]),
    ("obstacle and expert values", {"alpha_obstacle": 30, "forking": 0.6, "complexity": 8,
                                    "min_forkdistance": 16, "fractal_type": "Spline", "decay_main_core": True},
     ["Alpha Obstacle=30", "Forking=0.6", "Complexity=8", "Min. Forkdistance=16", "Fractal Type=Spline",
      "Decay Main Core=on"]),
    ("two-way strike, popup by number", {"lightning_type": 9, "conductivity_state": 17.5},
     ["Lightning Type=9", "Conductivity State=17.5"]),
]


def layer_forms(rgba):
    """The layer as a user may hold it, each with the RGBA the renderer reads."""
    rgb = rgba[..., :3].copy()
    opaque = rgba.copy()
    opaque[..., 3] = 255
    wide = np.zeros((H + 5, W + 7, 4), np.uint8)
    wide[3:3 + H, 2:2 + W] = rgba
    planar = np.ascontiguousarray(rgba.transpose(2, 0, 1)).transpose(1, 2, 0)
    return {
        "uint8 rgba": (rgba, rgba),
        "uint8 rgb": (rgb, opaque),
        "float32 rgba": (rgba.astype(np.float32) / 255, rgba),
        "float32 rgb": (rgb.astype(np.float32) / 255, opaque),
        "window of a larger array": (wide[3:3 + H, 2:2 + W], rgba),
        "rows upside down": (rgba[::-1], rgba[::-1]),
        "mirrored": (rgba[:, ::-1], rgba[:, ::-1]),
        "planar memory": (planar, rgba),
        "fortran order": (np.asfortranarray(rgba), rgba),
    }


@pytest.mark.parametrize("look_id, values, sets", LOOKS, ids=[c[0] for c in LOOKS])
@pytest.mark.parametrize("downsample", [1, 2, 3])
def test_transparent_frames_equal_the_renderer(render_cli, look_id, values, sets, downsample):
    frame = skyfork.Effect(**values).render(size=(W, H), downsample=downsample)
    args = ["--size", f"{W}x{H}", "--downsample", downsample]
    for text in sets:
        args += ["--set", text]
    expected = render_cli(*args)
    assert frame.shape == (-(-H // downsample), -(-W // downsample), 4)
    np.testing.assert_array_equal(frame, expected)


@pytest.mark.parametrize("form", list(layer_forms(plate(W, H))))
@pytest.mark.parametrize("downsample", [1, 2])
def test_layers_in_every_form_equal_the_renderer(render_cli, tmp_path, form, downsample):
    layer, as_rgba = layer_forms(plate(W, H))[form]
    effect = skyfork.Effect(lightning_type="Strike", composite_on_original=True, alpha_obstacle=40)
    frame = effect.render(layer, downsample=downsample)
    expected = render_cli("--input", write_png(tmp_path / "layer.png", np.ascontiguousarray(as_rgba)),
                          "--set", "Lightning Type=Strike", "--set", "Composite on Original=on",
                          "--set", "Alpha Obstacle=40", "--downsample", downsample)
    # a float layer's frame is float, the renderer's 8-bit frame to the step
    assert frame.dtype == layer.dtype
    if frame.dtype == np.float32:
        frame = np.rint(frame * 255).astype(np.uint8)
    np.testing.assert_array_equal(frame, expected)


@pytest.mark.parametrize("units", ["pixels", "percent"])
def test_a_preset_gives_the_renderers_frame(render_cli, tmp_path, units):
    preset = tmp_path / "storm.json"
    preset.write_text(json.dumps({
        "Lightning Type": "Breaking",
        "Origin": [40, 10] if units == "pixels" else ["25%", "10%"],
        "Glow Radius": 30,
        "Forking": 0.5,
    }))
    frame = skyfork.Effect(preset=preset).render(size=(W, H))
    np.testing.assert_array_equal(frame, render_cli("--size", f"{W}x{H}", "--preset", preset))


def test_keyframes_give_the_renderers_frames(cli, tmp_path):
    import subprocess
    from support import read_png

    effect = skyfork.Effect(lightning_type="Strike")
    effect.key("Conductivity State", 0, 0)
    effect.key("Conductivity State", 6, 12)
    effect.key("Origin", 2, (20, 10))
    effect.key("Origin", 5, (140, 30))
    subprocess.run([str(cli), "render", "--size", f"{W}x{H}", "--set", "Lightning Type=Strike",
                    "--frames", "0-7", "--key", "Conductivity State@0=0", "--key", "Conductivity State@6=12",
                    "--key", "Origin@2=20,10", "--key", "Origin@5=140,30", "--quiet", "--jobs", "2",
                    "--out", str(tmp_path / "f_%02d.png")], check=True)
    for frame in range(8):
        np.testing.assert_array_equal(effect.render(size=(W, H), frame=frame),
                                      read_png(tmp_path / f"f_{frame:02d}.png"), err_msg=f"frame {frame}")


@pytest.mark.parametrize("channels", ["bgra", "bgr"])
def test_opencv_frames_in_their_own_order_give_the_frame_in_that_order(channels):
    rgba = plate(W, H)
    effect = skyfork.Effect(lightning_type="Strike", alpha_obstacle=40, glow_color="#FF2010")
    layer = rgba if channels == "bgra" else rgba[..., :3]
    expected = effect.render(np.ascontiguousarray(layer))
    swapped = np.ascontiguousarray(layer[..., [2, 1, 0, 3][:layer.shape[2]]])
    frame = effect.render(swapped, channels=channels)
    np.testing.assert_array_equal(frame, expected[..., [2, 1, 0, 3]])
    # taken as RGB, the same bytes give another picture: the order matters
    assert not np.array_equal(effect.render(swapped)[..., [2, 1, 0, 3]], expected)


def test_over_a_layer_the_bolts_are_composited_on_it_unless_chosen_otherwise(render_cli, tmp_path):
    layer = plate(W, H)
    path = write_png(tmp_path / "plate.png", layer)
    on = render_cli("--input", path, "--set", "Lightning Type=Strike", "--set", "Composite on Original=on")
    off = render_cli("--input", path, "--set", "Lightning Type=Strike", "--set", "Composite on Original=off")
    np.testing.assert_array_equal(skyfork.Effect(lightning_type="Strike").render(layer), on)
    chosen = skyfork.Effect(lightning_type="Strike", composite_on_original=False)
    # a layer given and left out of the frame is said, as the command says it
    with pytest.warns(RuntimeWarning, match="drops the input's picture"):
        np.testing.assert_array_equal(chosen.render(layer), off)
    with pytest.warns(RuntimeWarning, match="drops the input's picture"):
        assert chosen.copy().render(layer).tobytes() == off.tobytes()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        skyfork.Effect(lightning_type="Strike").render(layer)
        chosen.render(size=(W, H))  # no layer, nothing dropped
    # without a layer the declared default stands: a transparent frame
    assert skyfork.Effect()["Composite on Original"] is False
    assert skyfork.Effect(lightning_type="Strike").render(size=(W, H))[0, 0, 3] == 0


def test_rendering_into_out_gives_the_same_frame():
    effect = skyfork.Effect(lightning_type="Anywhere", forking=0.8)
    layer = plate(W, H)
    expected = effect.render(layer, downsample=2)
    out = np.full((H // 2, W // 2, 4), 7, np.uint8)
    assert effect.render(layer, downsample=2, out=out) is out
    np.testing.assert_array_equal(out, expected)
    # a window of a larger buffer: rows further apart than the frame is wide
    big = np.zeros((H // 2, W, 4), np.uint8)
    effect.render(layer, downsample=2, out=big[:, :W // 2])
    np.testing.assert_array_equal(big[:, :W // 2], expected)
    assert not big[:, W // 2:].any()


def test_frames_are_fresh_arrays_that_own_their_pixels():
    effect = skyfork.Effect()
    a = effect.render(size=(W, H))
    b = effect.render(size=(W, H))
    assert a.dtype == np.uint8 and a.flags.c_contiguous and a.flags.writeable
    a[:] = 0
    assert not np.shares_memory(a, b) and b.any()


def test_a_crawl_is_the_renderers_two_keys(cli, tmp_path):
    import subprocess
    from support import read_png

    effect = skyfork.Effect(lightning_type="Strike", conductivity_state=3)
    effect.crawl(1.2, range(0, 25), fps=24)  # 1.2 states a second, for one second
    assert effect.keys == {"Conductivity State": [(0, 3.0), (24, 4.2)]}
    subprocess.run([str(cli), "render", "--size", f"{W}x{H}", "--set", "Lightning Type=Strike", "--frames", "0-24",
                    "--key", "Conductivity State@0=3", "--key", "Conductivity State@24=4.2", "--quiet",
                    "--out", str(tmp_path / "c_%02d.png")], check=True)
    for frame in (0, 7, 24):
        np.testing.assert_array_equal(effect.render(size=(W, H), frame=frame),
                                      read_png(tmp_path / f"c_{frame:02d}.png"), err_msg=f"frame {frame}")
    with pytest.raises(ValueError, match="Conductivity State"):
        effect.crawl(1, "0-10")  # already keyed


@pytest.mark.parametrize("look_id, values, sets", LOOKS, ids=[c[0] for c in LOOKS])
def test_every_look_saved_as_a_preset_renders_in_the_renderer(render_cli, tmp_path, look_id, values, sets):
    effect = skyfork.Effect(**values)
    preset = tmp_path / "look.json"
    effect.save_preset(preset, units="pixels", size=(W, H))
    for downsample in (1, 2):
        np.testing.assert_array_equal(effect.render(plate(W, H), downsample=downsample),
                                      render_cli("--input", write_png(tmp_path / "plate.png", plate(W, H)),
                                                 "--preset", preset, "--downsample", downsample))


def test_deep_layers_come_back_deep_with_the_plate_kept_outside_the_bolt():
    rgba = plate(W, H)
    rgba[..., 3] = 255  # opaque: the light is laid on at full depth
    rgba[:, 100:, 3] = 0  # a hole the bolt must go around (and keep out of)
    effect = skyfork.Effect(lightning_type="Strike", composite_on_original=True, alpha_obstacle=40,
                            origin=(4, 48), contextual_control=(150, 48))
    eight = effect.render(rgba)
    untouched = (eight == rgba).all(axis=2)
    assert 0 < untouched.sum() < W * H
    # 8-bit values widened give exactly the 8-bit frame widened
    widened = rgba.astype(np.uint16) * 257
    frame = effect.render(widened)
    assert frame.dtype == np.uint16 and frame.shape == (H, W, 4)
    np.testing.assert_array_equal(frame, eight.astype(np.uint16) * 257)
    # values between the 8-bit steps: kept wherever the bolt is not; where
    # it is, they round to the 8-bit frame
    fine = widened + np.uint16(90) * (widened < 65400)
    frame = effect.render(fine)
    np.testing.assert_array_equal(frame[untouched], fine[untouched])
    rounded = (frame.astype(np.int64) * 255 + 32767) // 65535
    np.testing.assert_array_equal(rounded[~untouched], eight[~untouched])
    assert (frame[~untouched] % 257 != 0).any(), "the light must keep the plate's fine values"
    # floats: untouched values kept bit for bit (above 1 too), the bolt the 8-bit frame's to the step
    floats = rgba.astype(np.float32) / 255
    floats[:8, :8, :3] = 1.75  # painted on as 1, kept as 1.75
    as_bytes = rgba.copy()
    as_bytes[:8, :8, :3] = 255
    eight = effect.render(as_bytes)
    untouched = (eight == as_bytes).all(axis=2)
    frame = effect.render(floats)
    assert frame.dtype == np.float32
    assert frame[untouched].tobytes() == floats[untouched].tobytes()
    np.testing.assert_array_equal(np.rint(np.clip(frame, 0, 1)[~untouched] * 255), eight[~untouched])
    # OpenCV's order, into a caller's array
    out = np.zeros((H, W, 4), np.uint16)
    bgra = np.ascontiguousarray(fine[..., [2, 1, 0, 3]])
    assert effect.render(bgra, channels="bgra", out=out) is out
    np.testing.assert_array_equal(out[..., [2, 1, 0, 3]], effect.render(fine))
    with pytest.raises(TypeError, match="uint16"):
        effect.render(fine, out=np.zeros((H, W, 4), np.uint8))


def test_a_deep_layer_takes_a_matte_and_motion_blur_as_an_8_bit_one():
    rgba = plate(W, H)
    rgba[..., 3] = 255
    wall = np.zeros((H, W, 4), np.uint8)
    wall[:, 90:] = 255
    effect = skyfork.Effect(lightning_type="Strike", composite_on_original=True, alpha_obstacle=60,
                            origin=(4, 48), contextual_control=(150, 48))
    effect.key("Conductivity State", 0, 0)
    effect.key("Conductivity State", 1, 5)
    eight = effect.render(rgba, matte=wall, motion_blur=3, frame=1)
    assert not np.array_equal(eight, effect.render(rgba, motion_blur=3, frame=1)), "the wall must show"
    frame = effect.render(rgba.astype(np.uint16) * 257, matte=wall, motion_blur=3, frame=1)
    np.testing.assert_array_equal(frame, eight.astype(np.uint16) * 257)
