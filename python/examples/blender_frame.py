"""Inside Blender: a lightning frame into an image datablock, saved as PNG.

    blender -b --factory-startup --python-use-system-env --python blender_frame.py -- OUT.png [WIDTH HEIGHT]

(--python-use-system-env makes Blender honour PYTHONPATH, where the skyfork
package is; Debian's Blender runs Debian's Python, so the same build works.)
Blender's images are bottom-up float RGBA; the frame is flipped and scaled
into them.
"""

import sys

import bpy
import numpy as np

import skyfork


def main(out, width=320, height=180):
    width, height = int(width), int(height)
    frame = skyfork.Effect(lightning_type="Strike").render(size=(width, height))
    image = bpy.data.images.new("Skyfork", width=width, height=height, alpha=True)
    image.pixels.foreach_set((frame[::-1].astype(np.float32) / 255).ravel())
    image.filepath_raw = out
    image.file_format = "PNG"
    image.save()


if __name__ == "__main__":
    main(*sys.argv[sys.argv.index("--") + 1:])
