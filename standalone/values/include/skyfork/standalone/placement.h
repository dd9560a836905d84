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

// The values a front-end starts from: the declared defaults, except that
// over a clip "Composite on Original" is on. Off, applying the effect would
// replace the clip's picture with a transparent layer, which a host that
// drops alpha shows as an opaque band. The declared default itself stays
// off, as stored projects and the reference frames rely on it. A plug-in
// without the checkbox (params::kCompositeOnOriginal) starts from its
// defaults.
ValueSet StartingValues(std::shared_ptr<const EffectModel> effect, Placement placement);

}  // namespace skyfork::standalone
