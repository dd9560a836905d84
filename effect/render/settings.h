// The one reader of the host's parameter array: the values of a render
// command converted into the frame's BoltSettings and into what the frame
// driver itself decides by. Called on the render command's thread.
#pragma once

#include <cstdint>

#include "base/bolt_settings.h"
#include "skyfork/host_api.h"

namespace skyfork {

// fx(): a 16.16 word as a double.
constexpr double kFixedToDouble = 1.52587890625e-05;

double FixedToDouble(HxFixed word);

// What RenderFrame decides by before and around the bolts.
struct FrameValues {
    bool compositeOnOriginal;    // copy the input layer rather than clear the output
    double coreOpacityFraction;  // "Core Opacity" x 0.01, not squared
    double glowOpacityFraction;  // "Glow Opacity" x 0.01, not squared
    double conductivityState;    // fx("Conductivity State"): seeds the noise
    int32_t passes;              // main bolts of the frame, by lightning type
};

FrameValues ReadFrameValues(const HxParamList params);

// Fills every field but noise. Cannot fail.
BoltSettings BuildBoltSettings(const HxInData* in, const HxParamList params, const RasterView* output);

}  // namespace skyfork
