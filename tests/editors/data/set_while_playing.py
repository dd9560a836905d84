# A GStreamer application that changes text properties while its pipeline
# plays, as editors built on GStreamer do: SRC through frei0r-filter-skyfork
# into OUT_PATTERN, six frames; lightning-type and preset are set as the
# third frame comes. Run with Debian's python3 (python3-gi,
# gir1.2-gstreamer-1.0).  python3 set_while_playing.py SRC OUT_PATTERN PRESET
import sys

import gi

gi.require_version('Gst', '1.0')
from gi.repository import Gst  # noqa: E402

Gst.init(None)
src, out, preset = sys.argv[1:4]
pipeline = Gst.parse_launch(
    f'filesrc location={src} ! pngdec ! imagefreeze num-buffers=6 ! video/x-raw,framerate=25/1 ! '
    f'identity name=gate signal-handoffs=true ! frei0r-filter-skyfork name=fx ! pngenc ! '
    f'multifilesink location={out}')
fx = pipeline.get_by_name('fx')
seen = [0]


def on_buffer(_identity, _buffer):
    seen[0] += 1
    if seen[0] == 3:  # the filter is playing: its instance exists
        fx.set_property('lightning-type', 'Strike')
        fx.set_property('preset', preset)


pipeline.get_by_name('gate').connect('handoff', on_buffer)
pipeline.set_state(Gst.State.PLAYING)
message = pipeline.get_bus().timed_pop_filtered(60 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
pipeline.set_state(Gst.State.NULL)
if message is None or message.type != Gst.MessageType.EOS:
    sys.exit('the pipeline did not reach its end: ' + (message.parse_error()[0].message if message else 'timeout'))
