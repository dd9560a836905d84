"""A frame sequence rendered on a Dask cluster, one task per chunk of frames.

    from distributed import Client
    import skyfork, skyfork.dask
    client = Client("tcp://scheduler:8786")
    effect = skyfork.Effect(lightning_type="Strike")
    skyfork.dask.render_sequence(client, effect, "/shared/shot/f_%04d.png", range(0, 240),
                                 size=(3840, 2160))

Every worker writes its frames straight into the output folder, which all of
them and the client must see under the same name (a shared file system).
Frames are the ones ``skyfork render`` writes for the same values, byte for
byte, whatever the number of workers or chunks.
"""

import os
import uuid
import warnings

from . import _skyfork
from .sequence import render_sequence as _render_frames

__all__ = ["render_sequence"]


def chunks_of(first, last, count):
    """The (first, last) frames of ``count`` parts of first..last, as
    ``skyfork render --chunk K/N`` splits them: sizes differ by one at most,
    and parts without a frame are left out."""
    return [tuple(part) for part in _skyfork._chunks(first, last, count)]


def _missing_runs(output, first, last):
    """Runs (first, last) of the frames whose file is not there yet or not
    finished (empty, cut short, a link to nothing), as the renderer's
    --skip-existing judges them."""
    runs = []
    for frame in range(first, last + 1):
        if _skyfork._file_state(_skyfork._frame_name(output, frame))[0] == "whole":
            continue
        if runs and runs[-1][1] == frame - 1:
            runs[-1] = (runs[-1][0], frame)
        else:
            runs.append((frame, frame))
    return runs


# Another attempt of the same chunk (a worker thought lost that was not) may
# write some of its frames at the same time; a frame it wrote is the same
# file, kept as it is.
_ATTEMPTS = 3


def _render_chunk(effect, output, first, last, layer, size, downsample, jobs):
    """One task: the frames of first..last whose file is missing. Returns how
    many this task wrote."""
    written = 0
    for attempt in range(_ATTEMPTS):
        runs = _missing_runs(output, first, last)
        if not runs:
            break
        try:
            for a, b in runs:
                # Skipping what is there replaces an unfinished file and
                # keeps a frame another attempt wrote meanwhile.
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", RuntimeWarning)
                    _render_frames(effect, output, range(a, b + 1), layer=layer, size=size,
                                   downsample=downsample, jobs=jobs, skip_existing=True)
                written += b - a + 1
        except (_skyfork.HostError, ValueError):
            # Tried again only when another attempt wrote frames meanwhile,
            # as the files say: a failure of its own fails the same way again.
            if attempt == _ATTEMPTS - 1 or _missing_runs(output, first, last) == runs:
                raise
    return written


def _remove_stale_temporaries(output, first, last):
    """Temporary files of the sequence's frames left by a killed worker: a
    process killed outright cannot remove its own."""
    folder = os.path.dirname(output) or "."
    frames = [_skyfork._frame_name(output, f) for f in range(first, last + 1)]
    for name in os.listdir(folder):
        if name.startswith(".") and any(_skyfork._is_temporary_of(name, frame) for frame in frames):
            try:
                os.unlink(os.path.join(folder, name))
            except FileNotFoundError:
                pass


def render_sequence(client, effect, output, frames, layer=None, size=None, downsample=1, chunks=None,
                    jobs=1, retries=2, progress=None):
    """Renders frames of ``effect`` on the workers of a Dask ``client`` and
    writes them as ``skyfork render --out output`` does, one task per chunk.

    output: a frame pattern ("/shared/shot/f_%04d.png"; .jpg and .tif too) in
        a folder every worker sees under that name.
    frames: a frame number, a range of step 1, or "FIRST-LAST".
    layer, size, downsample: as skyfork.render_sequence. A layer array is
        sent to the workers once; a layer file must be readable on each.
    chunks: the number of tasks (default: four per worker thread, at most
        one per frame). Smaller chunks lose less when a worker dies and
        balance better; each costs a task's overhead.
    jobs: frames rendered at once inside a task (default 1, as a Dask
        worker runs a task per thread).
    retries: how often a task that raised is run again (a worker that dies
        is replaced and its task run again by Dask itself, up to its
        ``distributed.scheduler.allowed-failures``).
    progress: called on the client as progress(done, total) in frames as
        chunks finish.

    Resumable: frames whose file is there and whole are kept, not rendered
    again (an empty or cut-short file is rendered again), so a
    call after an interrupted one, or with a worker lost midway, finishes the
    sequence with every frame whole and written once. Temporary files that
    killed workers left beside the frames are removed at the end. Returns
    the number of frames written by this call. Raises the first task's
    exception when a chunk fails for good.
    """
    from distributed import as_completed

    try:
        first, last = _skyfork._frame_range(frames)
    except ValueError as e:
        raise ValueError(f"frames {frames!r} are no range: {e}") from e
    _skyfork._frame_name(output, first)  # refuses a name without a frame pattern
    folder = os.path.dirname(output) or "."
    if not os.path.isdir(folder):
        raise FileNotFoundError(f'output folder "{folder}" does not exist; create it or choose another output')
    if chunks is None:
        threads = sum(client.nthreads().values()) or 1
        chunks = 4 * threads
    if isinstance(chunks, bool) or not isinstance(chunks, int) or chunks < 1:
        raise ValueError(f"chunks must be a whole number from 1; got {chunks!r}")
    parts = chunks_of(first, last, min(chunks, last - first + 1))
    if layer is not None and not isinstance(layer, (str, os.PathLike)):
        layer = client.scatter(layer, broadcast=True)

    call = uuid.uuid4().hex[:12]
    futures = [
        client.submit(_render_chunk, effect, output, a, b, layer, size, downsample, jobs,
                      key=f"skyfork-{call}-{a}-{b}", retries=retries, pure=False)
        for a, b in parts
    ]
    sizes = {f.key: b - a + 1 for f, (a, b) in zip(futures, parts)}
    done = written = 0
    total = last - first + 1
    try:
        for future in as_completed(futures):
            written += future.result()
            done += sizes[future.key]
            if progress is not None:
                progress(done, total)
    except BaseException:
        client.cancel(futures)
        raise
    _remove_stale_temporaries(output, first, last)
    return written
