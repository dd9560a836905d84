#include "bolt/aim.h"

#include "host/host_services.h"
#include "params/param_ids.h"
#include "render/settings.h"

namespace skyfork {

namespace {

// What a lightning type aims at. Every difference is taken in float.
enum class AimRule {
    ControlFromOrigin,  // one fixed heading for the whole frame
    ControlFromPoint,   // toward the control point from where the bolt stands
    TargetFromOrigin,   // a fixed heading per bolt, measured from the origin
    TargetFromPoint,    // toward the bolt's current target
    PointFromOrigin,    // radially outward from the origin
    PointFromStart,     // away from where this bolt started
    StraightDown,       // (0, 1) without a host call
    None                // the separator and unknown values: UnitVector(0, 0)
};

struct AimRow {
    int32_t lightningType;
    AimRule rule;
};

constexpr AimRow kAimTable[] = {
    {LightningDirection, AimRule::ControlFromOrigin}, {LightningStrike, AimRule::ControlFromPoint},
    {LightningBreaking, AimRule::TargetFromOrigin},   {LightningBouncey, AimRule::TargetFromPoint},
    {LightningOmni, AimRule::PointFromOrigin},        {LightningAnywhere, AimRule::PointFromStart},
    {LightningVertical, AimRule::StraightDown},
};

AimRule RuleFor(int32_t lightningType) {
    for (const AimRow& row : kAimTable) {
        if (row.lightningType == lightningType) return row.rule;
    }
    return AimRule::None;
}

Vec2f Difference(float toX, float toY, float fromX, float fromY) {
    return Vec2f{toX - fromX, toY - fromY};
}

}  // namespace

Vec2f UnitVector(Vec2f v, const BoltSettings& settings) {
    const float q = v.y * v.y + v.x * v.x;
    if (static_cast<double>(q) < 0.00001) {
        return Vec2f{0.0f, 1.0f};
    }
    const double r = 1.0 / HostSqrt(settings.hostInput, static_cast<double>(q));
    return Vec2f{static_cast<float>(static_cast<double>(v.x) * r),
                 static_cast<float>(static_cast<double>(v.y) * r)};
}

Vec2f AimDirection(Vec2f point, const BoltSeed& seed, const BoltSettings& settings) {
    const BoltSettings& s = settings;
    switch (RuleFor(s.lightningType)) {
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
