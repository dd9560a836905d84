"""track: a point followed through a clip, as ``skyfork track`` follows it."""

from . import _skyfork


def track(clip, point, frame=None, frames=None, size=None, out=None, overwrite=False, progress=None):
    """Follows the patch around ``point`` through ``clip`` and returns where it is on every frame.

    clip: a video, or a numbered sequence ("shot_%04d.png"), as
        ``skyfork track --input`` takes it.
    point: (x, y) in full-resolution pixels, or percentages of the frame
        ("50%", "40%").
    frame: the frame the point is on (default: the first tracked); the point
        is followed forwards and backwards from it at once.
    frames: the frames to track: a frame number, a range of step 1, or
        "A-B" (default: the whole clip).
    size: (width, height) of the patch followed, 5 to 255 pixels a side
        (default (31, 31)): about the size of the detail, a little more.
    out: also write the track as ``skyfork track --out`` does, for
        ``skyfork render --track`` or render_sequence(track=...);
        overwrite: replace a file there.
    progress: called as progress(done, total) as frames are tracked; an
        exception it raises stops the tracking and is raised here.

    Returns a float64 array of one row per frame: frame, x, y, confidence
    (0 to 1), lost (1.0 where the patch was not found; the position there is
    the last one found). A point outside the frame, a frame outside the
    clip, or a patch with nothing to follow raise ValueError; ffmpeg's
    failures HostError. The GIL is released while it tracks.
    """
    if not hasattr(_skyfork, "_track"):
        raise RuntimeError("this skyfork module was built without the tracker (SKYFORK_TRACKING=OFF)")
    return _skyfork._track(clip, point, frame, frames, size, out, overwrite, progress)
