// A matte beside the footage: the layer the effect sees takes its alpha from
// the matte while the plate keeps its colours, so the layer's alpha can steer
// the bolts ("Alpha Obstacle") on opaque footage; and the rendered frame laid
// back over the whole plate ("Composite on Original" over footage whose
// matte cut parts of it away). Images are the effect's 8-bit straight ARGB.
#pragma once

#include <string_view>

#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

// Which part of the matte is the alpha. Auto: its alpha where the matte has
// transparency (an alpha channel), else its luma.
enum class MatteChannel { Auto, Alpha, Luma };

// "auto", "alpha" or "luma" in any case. Throws ValueError.
MatteChannel ParseMatteChannel(std::string_view text);

// True when some pixel is not fully opaque.
bool HasTransparency(const Image& image);

// The layer's alpha becomes the matte's alpha, or its luma (Rec. 709 weights,
// rounded) for Luma; colours stay. channel must not be Auto. Throws HostError
// when the sizes differ.
void ApplyMatte(Image& layer, const Image& matte, MatteChannel channel);

// frame (the render at downsample n, ceil(W/n) x ceil(H/n)) laid over the
// full-resolution plate as the effect samples it (plate pixel (x*n, y*n)),
// straight alpha in and out. Throws HostError when the sizes do not fit.
void CompositeOverPlate(Image& frame, const Image& plate, int n);

}  // namespace skyfork::standalone
