"""Skyfork for Python: animated, branching, glowing lightning painted into numpy arrays.

    import skyfork
    effect = skyfork.Effect(lightning_type="Strike", glow_color="#3250FF")
    frame = effect.render(size=(1280, 720))          # (720, 1280, 4) uint8 RGBA
    lit = effect.render(plate, downsample=2)         # over a layer of your own

Frames are the ones ``skyfork render`` writes for the same values, pixel for
pixel. See ``help(skyfork.Effect)``, ``skyfork.params()``,
``skyfork.render_sequence`` and ``skyfork.track``.
"""

from ._skyfork import (
    Effect,
    HostError,
    UnknownParameterError,
    __version__,
    about,
    keyword,
    params,
    plugin_path,
)
from .sequence import render_sequence
from .tracking import track

__all__ = [
    "Effect",
    "HostError",
    "UnknownParameterError",
    "about",
    "keyword",
    "params",
    "plugin_path",
    "render_sequence",
    "track",
]
