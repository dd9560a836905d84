// A matte beside the footage: where the bolts may go. Its alpha (or its
// luma) steers "Alpha Obstacle" in place of the layer's, so that opaque
// footage can hold obstacles; the footage itself stays the layer the effect
// copies and paints on, so a matte never changes how the bolts blend.
// Images are the effect's 8-bit straight ARGB.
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

// The channel a matte image gives: requested, or for Auto its alpha where it
// has transparency, else its luma.
MatteChannel ChannelOf(const Image& matte, MatteChannel requested);

// What the effect samples for the obstacle: an image whose alpha is the
// matte's alpha, or its luma (Rec. 709 weights, rounded) for Luma; its
// colours are black. channel must not be Auto.
Image MatteObstacle(const Image& matte, MatteChannel channel);

}  // namespace skyfork::standalone
