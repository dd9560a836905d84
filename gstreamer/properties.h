// The element's properties as GStreamer shows them, made from the effect's
// own declarations: GStreamer-style names, each parameter once (a point as
// its X and Y), popups as enums whose nicks are the items, ranges as
// declared, every one controllable so that GstController and GES keyframes
// drive it. Made once per process, when the element's class is; read-only
// after.
#pragma once

#include <glib-object.h>

#include <string>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/values.h"

namespace skyfork::gst {

// Which coordinate of a point a property holds; Whole for every other kind.
enum class Axis { Whole, X, Y };

// The element's own properties, after the effect's.
enum class Own { None, Preset, Crawl };

// A point's X and Y are fractions of the frame's width and height from its
// top-left corner, with a frame's room beyond each edge so that a bolt can
// come from off the frame. GES stores most keyframes ("direct" bindings, as
// Pitivi makes them) in the span of a property's range, and Pitivi draws and
// drags them over it: one range for every frame size keeps them meaningful,
// and the frame is the middle third of the curve.
constexpr double kPointMin = standalone::kFrameFractionMin;
constexpr double kPointMax = standalone::kFrameFractionMax;

struct Property {
    guint id = 0;  // the GObject property id, from 1
    Own own = Own::None;
    int32_t effectIndex = -1;  // the effect's parameter, when own is None
    Axis axis = Axis::Whole;
    GParamSpec* spec = nullptr;  // the class's once installed
};

// Every property in the order gst-inspect-1.0 lists them: the effect's in
// declaration order, then preset and crawl. Registers the
// popups' enum types on the way; call once per process.
std::vector<Property> MakeProperties(const standalone::Effect& effect);

// GStreamer's name for a parameter: the words of its id joined by '-'
// ("core-opacity", "min-fork-distance").
std::string PropertyName(const standalone::ParamInfo& p);

// A parameter's value held in a GValue of its property's type (every kind
// but points, whose coordinates are doubles), and back. ValueError for a
// value the parameter does not take.
standalone::Value FromGValue(const standalone::ParamInfo& p, const GValue* value);
void ToGValue(const standalone::ParamInfo& p, const standalone::Value& v, GValue* value);

}  // namespace skyfork::gst
