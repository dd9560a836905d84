# A GStreamer application that sets the lightning type by its one-character
# item number on every frame while its pipeline plays, as an editor's
# keyframes or a controller do: SRC through frei0r-filter-skyfork into
# OUT_PATTERN, frame n with TYPES[n]. Run with Debian's python3 (python3-gi,
# gir1.2-gstreamer-1.0).  python3 types_every_frame.py SRC OUT_PATTERN TYPES...
import sys

import gi

gi.require_version('Gst', '1.0')
from gi.repository import Gst  # noqa: E402

Gst.init(None)
src, out, types = sys.argv[1], sys.argv[2], sys.argv[3:]
pipeline = Gst.parse_launch(
    f'filesrc location={src} ! pngdec ! imagefreeze num-buffers={len(types)} ! video/x-raw,framerate=25/1 ! '
    f'identity name=gate signal-handoffs=true ! frei0r-filter-skyfork name=fx ! pngenc ! '
    f'multifilesink location={out}')
fx = pipeline.get_by_name('fx')
seen = [0]


def on_buffer(_identity, _buffer):
    # In the streaming thread, before the filter takes this buffer: the
    # first is set before the filter has an instance, the rest while it runs.
    fx.set_property('lightning-type', types[seen[0]])
    seen[0] += 1


pipeline.get_by_name('gate').connect('handoff', on_buffer)
pipeline.set_state(Gst.State.PLAYING)
message = pipeline.get_bus().timed_pop_filtered(120 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
pipeline.set_state(Gst.State.NULL)
if message is None or message.type != Gst.MessageType.EOS:
    sys.exit('the pipeline did not reach its end: ' + (message.parse_error()[0].message if message else 'timeout'))
