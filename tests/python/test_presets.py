"""Presets saved by the module read back exactly, in the module and in the renderer."""

import json

import numpy as np
import pytest

import skyfork


def look():
    return skyfork.Effect(lightning_type="Omni", origin=(120, 30), outer_radius=(200, 90), core_opacity=62.5,
                          glow_color="#10E0A0", decay_main_core=True, complexity=7)


@pytest.mark.parametrize("units, size", [("pixels", None), ("percent", (320, 180))])
def test_saved_presets_round_trip_and_render_as_in_the_renderer(render_cli, tmp_path, units, size):
    effect = look()
    path = tmp_path / "look.json"
    effect.save_preset(path, units=units, size=size)
    saved = json.loads(path.read_text())
    assert saved["Point Units"] == units
    loaded = skyfork.Effect(preset=path)
    if units == "pixels":
        assert loaded.values() == effect.values()
    else:
        assert loaded["Origin"][0] == "37.5%"
    np.testing.assert_array_equal(loaded.render(size=(320, 180)), effect.render(size=(320, 180)))
    np.testing.assert_array_equal(loaded.render(size=(320, 180)),
                                  render_cli("--size", "320x180", "--preset", path))
    assert effect.preset_text(units=units, size=size) == path.read_text()


def test_a_percent_preset_scales_with_the_frame(tmp_path):
    effect = skyfork.Effect(origin=("25%", "10%"), contextual_control=("75%", "90%"))
    path = tmp_path / "portable.json"
    effect.save_preset(path)
    assert json.loads(path.read_text())["Origin"] == ["25%", "10%"]
    for size in [(160, 90), (320, 180)]:
        pixels = skyfork.Effect(origin=(size[0] / 4, size[1] / 10), contextual_control=(size[0] * 3 / 4,
                                                                                        size[1] * 9 / 10))
        np.testing.assert_array_equal(skyfork.Effect(preset=path).render(size=size), pixels.render(size=size))


def test_converting_points_needs_a_frame_size(tmp_path):
    effect = skyfork.Effect(origin=(10, 10))  # pixels; Contextual Control keeps its percent default
    with pytest.raises(ValueError, match="size"):
        effect.save_preset(tmp_path / "p.json", units="pixels")
    with pytest.raises(ValueError, match="units"):
        effect.save_preset(tmp_path / "p.json", units="inches", size=(10, 10))
    assert not (tmp_path / "p.json").exists()


def test_unreadable_presets_name_the_file(tmp_path):
    bad = tmp_path / "bad.json"
    bad.write_text("{ not json")
    for path in (bad, tmp_path / "missing.json"):
        with pytest.raises(ValueError, match=path.name):
            skyfork.Effect(preset=path)


def test_keys_and_a_crawl_travel_in_a_preset(cli, tmp_path):
    import subprocess
    from support import read_png

    effect = skyfork.Effect(lightning_type="Strike")
    effect.key("Origin", 0, (20, 10))
    effect.key("Origin", 5, (140, 30))
    path = tmp_path / "moving.json"
    effect.save_preset(path, units="pixels", size=(160, 90))
    saved = json.loads(path.read_text())
    assert saved["Preset Version"] == 2 and saved["Keys"]["Origin"] == [[0, [20.0, 10.0]], [5, [140.0, 30.0]]]
    loaded = skyfork.Effect(preset=path)
    assert loaded.keys == effect.keys
    # a crawl is laid over the frames it is loaded for, as the renderer lays it
    data = json.loads(path.read_text())
    data["Crawl"] = 2.5
    path.write_text(json.dumps(data))
    with pytest.raises(ValueError, match="frames="):
        skyfork.Effect(preset=path)
    crawling = skyfork.Effect()
    crawling.load_preset(path, frames=range(0, 6), fps=24)
    subprocess.run([str(cli), "render", "--size", "160x90", "--frames", "0-5", "--fps", "24", "--preset", str(path),
                    "--quiet", "--out", str(tmp_path / "f_%d.png")], check=True)
    for frame in range(6):
        np.testing.assert_array_equal(crawling.render(size=(160, 90), frame=frame),
                                      read_png(tmp_path / f"f_{frame}.png"), err_msg=f"frame {frame}")
