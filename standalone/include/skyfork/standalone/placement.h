// Where a front-end puts the effect, and the values it starts from there.
// The one place that decides a front-end's defaults, so that every host that
// applies the effect to a clip starts alike.
#pragma once

#include <cstdint>
#include <memory>

#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// OverClip: the effect is applied to footage that the host shows through it
// (a filter in ffmpeg, MLT, Kdenlive, Shotcut or GStreamer; OpenFX's Filter
// and General contexts). OwnLayer: the effect makes a layer of its own (an
// OpenFX generator; the command without an input).
enum class Placement { OverClip, OwnLayer };

// The checkbox that paints the bolts over the input layer instead of on
// transparency: "Composite on Original", declaration 20 of the effect.
constexpr int32_t kCompositeOnOriginal = 20;

// Whether the effect is the one whose declarations these constants name: it
// declares a checkbox at kCompositeOnOriginal.
bool HasCompositeCheckbox(const Effect& effect);

// The values a front-end starts from: the declared defaults, except that
// over a clip "Composite on Original" is on. Off, applying the effect would
// replace the clip's picture with a transparent layer, which a host that
// drops alpha shows as an opaque band. The declared default itself stays
// off, as stored projects and the reference frames rely on it.
ValueSet StartingValues(std::shared_ptr<const Effect> effect, Placement placement);

}  // namespace skyfork::standalone
