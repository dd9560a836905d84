"""A lightning frame over a photo-like plate, through Pillow.

    python3 pillow_frame.py [OUT.png]
"""

import sys

import numpy as np
from PIL import Image

import skyfork


def main(out="lit.png"):
    # A dusk gradient as the plate; any RGB or RGBA image works the same way.
    plate = Image.linear_gradient("L").resize((640, 360)).convert("RGB")
    plate = Image.merge("RGB", [band.point(lambda v, k=k: v * k // 4) for k, band in enumerate(plate.split(), 1)])
    effect = skyfork.Effect(lightning_type="Strike", composite_on_original=True, glow_color="#7F60FF",
                            origin=("50%", "0%"), contextual_control=("40%", "100%"))
    frame = effect.render(np.asarray(plate))  # (360, 640, 4) uint8, straight alpha
    Image.fromarray(frame, "RGBA").save(out)
    return frame


if __name__ == "__main__":
    main(*sys.argv[1:])
