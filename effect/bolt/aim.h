// Where a bolt is heading, by lightning type, and the normalisation that the
// whole generator uses. Called by the generator on the render command's thread.
#pragma once

#include "base/vec2.h"
#include "bolt/seed.h"

namespace skyfork {

struct BoltSettings;

// Length 1 through the host's square root; (0, 1) below a squared length of 1e-5.
Vec2f UnitVector(Vec2f v, const BoltSettings& settings);

Vec2f AimDirection(Vec2f point, const BoltSeed& seed, const BoltSettings& settings);

}  // namespace skyfork
