// The built-in demo scene, drawn procedurally: a night sky plate behind, an
// opaque landscape silhouette as the effect's input layer, and the settings
// of a strike that the silhouette's alpha deflects.
#pragma once

#include <vector>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/values.h"

namespace skyfork::cli {

// Opaque: a gradient from deep blue to the horizon's glow, stars, far hills.
standalone::Image DrawNightSky(int32_t width, int32_t height);
// Opaque near-black hills with an antialiased ridge; transparent sky above.
standalone::Image DrawLandscape(int32_t width, int32_t height);
// top over an opaque background of the same size; straight alpha, 8-bit.
void CompositeOver(standalone::Image& top, const standalone::Image& background);
// Parameter settings by id, for a width x height frame, each
// within the range its declaration gives.
std::vector<standalone::Assignment> DemoSettings(int32_t width, int32_t height,
                                                 const std::vector<standalone::ParamInfo>& params);

}  // namespace skyfork::cli
