"""What render() refuses, and that each refusal says what was given."""

import numpy as np
import pytest
from PIL import Image

import skyfork

LAYERS = [
    (np.zeros((8, 8, 4), np.float64), "float64", "(8, 8, 4)"),
    (np.zeros((8, 8, 4), np.int16), "int16", "(8, 8, 4)"),
    (np.zeros((8, 8, 4), np.uint32), "uint32", "(8, 8, 4)"),
    (np.zeros((8, 8, 4), np.dtype(">u2")), ">u2", "(8, 8, 4)"),
    (np.zeros((8, 8, 4), bool), "bool", "(8, 8, 4)"),
    (np.zeros((8, 8, 4), np.dtype(">f4")), ">f4", "(8, 8, 4)"),
    (np.zeros((8, 8), np.uint8), "uint8", "(8, 8)"),
    (np.zeros((8, 8, 2), np.uint8), "uint8", "(8, 8, 2)"),
    (np.zeros((8, 8, 5), np.float32), "float32", "(8, 8, 5)"),
    (np.zeros((1, 8, 8, 4), np.uint8), "uint8", "(1, 8, 8, 4)"),
    (np.zeros(12, np.uint8), "uint8", "(12,)"),
    ([[[0, 0, 0, 0]]], "list", ""),
    (Image.new("RGBA", (8, 8)), "Image", "numpy.asarray"),
    ("plate.png", "str", ""),
]


@pytest.mark.parametrize("layer, dtype, shape", LAYERS, ids=[f"{c[1]} {c[2]}" for c in LAYERS])
def test_layers_of_other_types_and_shapes_are_refused(layer, dtype, shape):
    with pytest.raises(TypeError) as raised:
        skyfork.Effect().render(layer)
    message = str(raised.value)
    assert dtype in message and shape in message and "(height, width, 4)" in message, message


BAD_CALLS = [
    (dict(), TypeError, "size"),
    (dict(size=(0, 10)), ValueError, "0x10"),
    (dict(size=(16385, 10)), ValueError, "each side must be 1 to 16384"),
    (dict(size=(10,)), TypeError, "size"),
    (dict(size="10x10"), TypeError, "size"),
    (dict(size=(10.5, 10)), TypeError, "size"),
    (dict(size=(8, 8), downsample=0), ValueError, "downsample must be 1 to 8"),
    (dict(size=(8, 8), downsample=9), ValueError, "1 to 8"),
    (dict(size=(8, 8), frame=-1), ValueError, "frame"),
    # integers past C's: named, with the range, never "Unable to cast"
    (dict(size=(2**63, 1)), ValueError, "each side must be 1 to 16384"),
    (dict(size=(8, -10**30)), ValueError, "size"),
    (dict(size=(8, 8), frame=2**70), ValueError, "frame must be 0 or more"),
    (dict(size=(8, 8), downsample=2**64), ValueError, "downsample must be 1 to 8"),
    (dict(size=(8, 8), frame=1.5), TypeError, "frame must be a whole number"),
    (dict(layer=np.zeros((8, 8, 4), np.uint8), size=(8, 9)), ValueError, "8x9"),
    (dict(layer=np.zeros((0, 8, 4), np.uint8)), ValueError, "8x0"),
    (dict(size=(8, 8), out=np.zeros((8, 8, 4), np.float32)), TypeError, "float32"),
    (dict(size=(8, 8), out=np.zeros((8, 8, 3), np.uint8)), TypeError, "(8, 8, 3)"),
    (dict(size=(8, 8), out=np.zeros((4, 4, 4), np.uint8)), ValueError, "(4, 4, 4)"),
    (dict(size=(8, 8), downsample=2, out=np.zeros((8, 8, 4), np.uint8)), ValueError, "(4, 4, 4)"),
    (dict(size=(8, 8), out=np.zeros((8, 16, 4), np.uint8)[:, ::2]), TypeError, "packed"),
    (dict(size=(8, 8), out=np.zeros((8, 8, 4), np.uint8).copy(order="F")), TypeError, "packed"),
    (dict(size=(8, 8), out=bytearray(256)), TypeError, "bytearray"),
    (dict(layer=np.zeros((8, 8, 3), np.uint8), channels="bgra"), ValueError, '"rgb" or "bgr"'),
    (dict(layer=np.zeros((8, 8, 4), np.uint8), channels="bgr"), ValueError, '"rgba" or "bgra"'),
    (dict(size=(8, 8), channels="argb"), ValueError, '"rgba" or "bgra"'),
    (dict(size=(8, 8), channels=4), TypeError, "channels must be"),
]


@pytest.mark.parametrize("kwargs, error, named", BAD_CALLS, ids=[repr(c[0])[:60] for c in BAD_CALLS])
def test_bad_arguments_are_refused(kwargs, error, named):
    with pytest.raises(error) as raised:
        skyfork.Effect().render(**kwargs)
    assert named in str(raised.value), str(raised.value)


def test_a_read_only_out_is_refused():
    out = np.zeros((8, 8, 4), np.uint8)
    out.flags.writeable = False
    with pytest.raises(TypeError, match="read-only"):
        skyfork.Effect().render(size=(8, 8), out=out)


def test_float_layers_are_painted_on_clamped_and_rounded():
    """The effect paints on round(v * 255) of 0-1 floats, out-of-range values
    clamped, NaN 0: a 0.51/255 red is 1 and lit as 1 is; the frame keeps the
    floats' own values and adds the light to them."""
    values = np.array([0.0, 0.49 / 255, 0.51 / 255, 0.5, 1.0, 1.5, -0.25, np.nan], np.float32)
    floats = np.zeros((16, values.size, 4), np.float32)
    floats[:, :, 0] = values
    floats[:, :, 3] = 1.0
    as_bytes = np.zeros((16, values.size, 4), np.uint8)
    as_bytes[:, :, 0] = [0, 0, 1, 128, 255, 255, 0, 0]
    as_bytes[:, :, 3] = 255
    # a strike along the rows, its glow over all of them: the 8-bit frame's, to the step
    effect = skyfork.Effect(composite_on_original=True, lightning_type="Strike", glow_radius=40,
                            origin=(0, 8), contextual_control=(8, 8))
    lit = effect.render(floats)
    eight = effect.render(as_bytes)
    assert (eight != as_bytes).any(axis=2).mean() > 0.5
    inside = slice(0, 5)  # the values within 0-1, each within a step of the 8-bit frame
    np.testing.assert_allclose(lit[:, inside, :3] * 255, eight[:, inside, :3], rtol=0, atol=1)
    # beyond 0-1 the value is kept and the light laid on it; NaN stays NaN
    red = eight[..., 0] > 0
    assert (lit[:, 5, 0] >= 1.5).all()
    assert (lit[:, 6, 0][red[:, 6]] > -0.25).all() and red[:, 6].any()
    assert np.isnan(lit[:, 7, 0]).all()
    # and nothing painted: the floats come back as they were, NaN and all
    unlit = skyfork.Effect(composite_on_original=True, core_opacity=0, glow_opacity=0).render(floats)
    assert unlit.tobytes() == floats.tobytes()
