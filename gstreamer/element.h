// The "skyfork" element: a GstVideoFilter that paints the effect's bolts into
// each frame, on the effect's threads. Its class loads the effect once per
// process and makes the properties from its declarations.
#pragma once

#include <gst/gst.h>

namespace skyfork::gst {

// Registers the element with the plug-in. An effect that cannot be loaded
// still leaves an element, one that says why when a pipeline starts it.
gboolean RegisterElement(GstPlugin* plugin);

}  // namespace skyfork::gst
