"""render_sequence: frames of an effect written to files as ``skyfork render`` writes them."""

from . import _skyfork


def render_sequence(effect, output, frames, layer=None, size=None, downsample=1, jobs=None,
                    overwrite=False, skip_existing=False, fps=None, progress=None, *, matte=None,
                    matte_channel=None, motion_blur=None, audio=False, codec=None, crf=None, bitrate=None,
                    pix_fmt=None, react=None, strike_on_beats=False, track=None, track_offset=None):
    """Renders frames of ``effect`` and writes them as ``skyfork render --out output`` does.

    output: any name ``skyfork render --out`` takes: a PNG, JPEG or TIFF name
        with a frame pattern ("bolt_%04d.png") for a sequence, a plain one for
        a single frame, or a video encoded by ffmpeg from PATH (.mov is
        ProRes 4444 with alpha, .mp4 H.264, .webm VP9 with alpha, ...).
    frames: a frame number, a range of step 1 (range(0, 48) is frames 0 to
        47), or the renderer's "0-47". Keyframes are evaluated at each frame.
        A chunk of a longer range writes the same files as the whole range
        would, so a range can be split over machines.
    layer: None (transparent, of ``size``), a numpy array as Effect.render
        takes it (the same layer at every frame), or a file name as the
        renderer's --input takes it: a still, a numbered sequence
        ("plate_%04d.png", frames numbered as its files) or a video.
    size: (width, height) of the transparent layer.
    downsample: 1 to 8, as Effect.render.
    jobs: frames rendered at once (default: every core); the files do not
        depend on it.
    overwrite: replace existing files (the renderer's -y); otherwise an
        existing output is refused before anything is rendered.
    skip_existing: render only the frames whose file is missing and keep
        the others (the renderer's --skip-existing): a stopped or retried
        chunk picks up where it left off. A file that is there but is not
        a finished one (empty, cut short, of another format, a link to
        nothing) is rendered again and replaced, with a RuntimeWarning.
    fps: the frame rate of a video output (default: the video layer's, else 25).
    progress: called as progress(done, total) after each frame is written;
        an exception it raises stops the sequence and is raised here.

    The keyword options are those of ``skyfork render``, with the same
    checks and the same files:

    matte: a still, sequence or video (a file name, as ``layer``) whose
        alpha, or luma, steers "Alpha Obstacle" (--matte);
        matte_channel: "alpha", "luma" or "auto" (--matte-channel).
    motion_blur: N renders per frame, (N, shutter) or "N:SHUTTER"
        (--motion-blur).
    audio: copy the sound of a video ``layer`` into a video output (--audio).
    codec, crf, bitrate, pix_fmt: the video's encoding (--codec, --crf,
        --bitrate, --pix-fmt).
    react: "PARAM=audio[:low|mid|high][:GAIN]", or a list of them: a slider
        follows the loudness of the video ``layer``'s sound (--react).
    strike_on_beats: a whole new bolt at every onset of that sound, the
        state crawling 1.2 a second between (--strike-on-beats; keys of
        "Conductivity State", a crawl's included, are refused beside it).
    track: {"Origin": "hand.json"}: points keyed on every frame from track
        files, as skyfork.track() writes them, CSV frame,x,y or Blender
        markers (--track); track_offset: (dx, dy) added to them
        (--track-offset).

    Every file is written whole or not at all (a temporary file renamed into
    place). When the sequence stops early (Ctrl-C raises KeyboardInterrupt;
    a failure raises HostError or ValueError), the frames finished so far are
    kept, written in order from the first, and the message says which; an
    unfinished video is removed. The GIL is released while frames render.
    """
    if jobs is None:
        jobs = _skyfork._cpu_count()
    return _skyfork._render_sequence(effect, output, frames, layer, size, downsample, jobs, overwrite,
                                     skip_existing, fps, progress, matte, matte_channel, motion_blur, audio,
                                     codec, crf, bitrate, pix_fmt, react, strike_on_beats, track,
                                     track_offset)
