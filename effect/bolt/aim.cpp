/*
 * Turns a lightning type into a unit heading: the type's table row picks which two points are
 * subtracted, and the difference is normalised through the host's square root. The generator asks
 * again as the bolt moves, so rules that use the point follow it, while those measured from the
 * origin to the target or control do not.
 */
#include "bolt/aim.h"

#include "base/bolt_settings.h"
#include "base/host_services.h"
#include "base/lightning_types.h"

namespace skyfork {

namespace {

Vec2f Difference(float toX, float toY, float fromX, float fromY) {
    return Vec2f{toX - fromX, toY - fromY};
}

}  // namespace

Vec2f UnitVector(Vec2f v, const BoltSettings& settings) {
    const float q = v.y * v.y + v.x * v.x;
    // Too short a vector has no usable direction, and this keeps zero out of the division. For (3,
    // 4), q is 25, r is 0.2 and the result (0.6, 0.8).
    if (static_cast<double>(q) < 0.00001) {
        return Vec2f{0.0f, 1.0f};
    }
    const double r = 1.0 / HostSqrt(settings.hostInput, static_cast<double>(q));
    return Vec2f{static_cast<float>(static_cast<double>(v.x) * r),
                 static_cast<float>(static_cast<double>(v.y) * r)};
}

Vec2f AimDirection(Vec2f point, const BoltSeed& seed, const BoltSettings& settings) {
    const BoltSettings& s = settings;
    switch (BoltTypeOf(s.lightningType).aim) {
        case AimRule::ControlFromOrigin:
            return UnitVector(Difference(s.controlX, s.controlY, s.originX, s.originY), s);
        case AimRule::ControlFromPoint:
            return UnitVector(Difference(s.controlX, s.controlY, point.x, point.y), s);
        case AimRule::TargetFromOrigin:
            return UnitVector(Difference(seed.targetX, seed.targetY, s.originX, s.originY), s);
        case AimRule::TargetFromPoint:
            return UnitVector(Difference(seed.targetX, seed.targetY, point.x, point.y), s);
        case AimRule::PointFromOrigin:
            return UnitVector(Difference(point.x, point.y, s.originX, s.originY), s);
        // On the generator's first call the point is the start itself, so the zero difference
        // yields (0, 1).
        case AimRule::PointFromStart:
            return UnitVector(Difference(point.x, point.y, seed.x, seed.y), s);
        case AimRule::StraightDown:
            return Vec2f{0.0f, 1.0f};
        case AimRule::None:
            break;
    }
    return UnitVector(Vec2f{0.0f, 0.0f}, s);
}

}  // namespace skyfork
