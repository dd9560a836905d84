// Which program the adapter is loaded into. frei0r tells a plug-in nothing
// about its host, and the hosts differ where frei0r leaves them room, so the
// adapter tells them apart once, here, by the host library each one is built
// on: a library every such program links, whose symbols are therefore in the
// process's global scope before any frei0r call.
//   MLT (libmlt: melt, Kdenlive, Shotcut, Flowblade)      mlt_factory_init
//   GStreamer (libgstreamer: gst-launch-1.0, Pitivi)      gst_init
//   ffmpeg's frei0r filter (libavfilter: ffmpeg, ffplay)  avfilter_graph_alloc
// MLT and GStreamer are asked first: both may load libavfilter too (MLT's
// avformat module, gst-libav) for filters of their own.
#pragma once

#include <optional>
#include <string_view>

#include "skyfork/standalone/frei0r_params.h"

namespace skyfork::frei0r {

enum class HostKind { Mlt, GStreamer, Ffmpeg, Unknown };

// What each kind does differently, for the adapter:
// - Ffmpeg takes the parameters by position from one text, and parses each
//   itself by its frei0r type, so an empty position is an error (a number:
//   0). The adapter declares every parameter as text to it and parses
//   ffmpeg's forms itself, an empty position keeping the default.
// - GStreamer's frei0r element (gstfrei0r.c in gst-plugins-bad, 1.22 and
//   after) hands a text parameter in frei0r's form, a pointer to the char*,
//   only while it sets every parameter once, in index order, right after
//   f0r_construct (from its cache of property values, before any frame);
//   a property set on a running instance it hands as the char* itself. The
//   instance counts that first round (Instance::FormOfText); every other
//   host hands texts in frei0r's form.
// - Mlt keeps a double as it is, and its editors show the stored number
//   (Shotcut's keyframes view draws and prints it): each slider is offered
//   in its own units too, and each point's X and Y in percent.
//   GStreamer gives every frei0r double the range 0 to 1 and ffmpeg takes
//   them by position, so neither is offered those.
HostKind DetectedHost();

// Whether the host is offered the sliders' shown numbers and the points'
// percentages (an unknown host is: nothing it does rules them out).
bool OffersShownTwins(HostKind kind);

// A colour by the name ffmpeg gives it ("red", "DarkOrange@0.5"), read by
// ffmpeg's own av_parse_color; nullopt outside ffmpeg or for no such colour.
std::optional<standalone::frei0r::Color> HostColourByName(std::string_view name);

}  // namespace skyfork::frei0r
