// What each "Lightning Type" does, one row per popup item: the bolt generator
// asks it for the aim, the arrival test, the first heading, the bounce and
// the fork target; the frame driver for the number of passes; the UI update
// for the second point's label. Static data, any thread.
//
// A new type is a new row; only a rule that no row has yet needs a new case
// where that rule is carried out (aim.cpp, generator.cpp, fork.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "base/param_ids.h"
#include "base/string_ids.h"
#include "skyfork/host_api.h"

namespace skyfork {

// Where the bolt heads at each step. Every difference is taken in float.
enum class AimRule : int32_t {
    ControlFromOrigin,  // one fixed heading for the whole frame
    ControlFromPoint,   // toward the control point from where the bolt stands
    TargetFromOrigin,   // a fixed heading per bolt, measured from the origin
    TargetFromPoint,    // toward the bolt's current target
    PointFromOrigin,    // radially outward from the origin
    PointFromStart,     // away from where this bolt started
    StraightDown,       // (0, 1) without a host call
    None                // UnitVector(0, 0), which is (0, 1)
};

enum class ArrivalRule : int32_t {
    None,
    NearTarget,         // within 2 pixels of the seed's target
    BeyondOuterRadius,  // farther from the origin than the control point is
};

enum class FirstHeading : int32_t {
    Aim,         // the aim at the start point
    Turbulence,  // the turbulence slope at the start point, whatever "Turbulence" says
};

enum class ForkTarget : int32_t {
    Parent,       // the parent's current target
    PastControl,  // 400 pixels past the control point along the parent's heading
};

// The second point's label when a type does not use the point at all.
constexpr int32_t kKeepLabel = -1;

struct LightningTypeRow {
    int32_t value;          // the popup's item number
    int32_t settingsValue;  // what BoltSettings::lightningType holds for it
    AimRule aim;
    ArrivalRule arrival;
    FirstHeading firstHeading;
    bool bounces;  // mirrors off the alpha obstacle, re-aims after a sharp turn
    ForkTarget forkTarget;
    int32_t passes;            // main bolts per frame: the second runs back from the control point
    int32_t secondPointLabel;  // string index, or kKeepLabel: the host's definition stays as it is
    int32_t secondPointUiFlags;
};

// Item numbers 1 to 9, in popup order. The separator "(-" takes number 5 and
// behaves like no type at all, as does any number outside the popup.
constexpr std::array<LightningTypeRow, 9> kLightningTypes = {{
    // value, stored as, aim, arrival, first heading, bounces, fork target, passes, label, UI flags
    {LightningDirection, LightningDirection, AimRule::ControlFromOrigin, ArrivalRule::None, FirstHeading::Aim,
     false, ForkTarget::Parent, 1, StrLabelDirection, 0},
    {LightningStrike, LightningStrike, AimRule::ControlFromPoint, ArrivalRule::NearTarget, FirstHeading::Aim,
     false, ForkTarget::Parent, 1, StrLabelDirection, 0},
    {LightningBreaking, LightningBreaking, AimRule::TargetFromOrigin, ArrivalRule::None, FirstHeading::Aim,
     false, ForkTarget::PastControl, 1, StrLabelDirection, 0},
    {LightningBouncey, LightningBouncey, AimRule::TargetFromPoint, ArrivalRule::NearTarget, FirstHeading::Aim,
     true, ForkTarget::Parent, 1, StrLabelDirection, 0},
    {LightningSeparator, LightningSeparator, AimRule::None, ArrivalRule::None, FirstHeading::Aim, false,
     ForkTarget::Parent, 1, kKeepLabel, 0},
    {LightningOmni, LightningOmni, AimRule::PointFromOrigin, ArrivalRule::BeyondOuterRadius,
     FirstHeading::Turbulence, false, ForkTarget::Parent, 1, StrLabelOuterRadius, 0},
    {LightningAnywhere, LightningAnywhere, AimRule::PointFromStart, ArrivalRule::BeyondOuterRadius,
     FirstHeading::Turbulence, false, ForkTarget::Parent, 1, StrLabelOuterRadius, 0},
    {LightningVertical, LightningVertical, AimRule::StraightDown, ArrivalRule::None, FirstHeading::Aim, false,
     ForkTarget::Parent, 1, StrLabelNotInUse, HxParamUiFlagDisabled},
    // Drawn as two strikes: the settings hold "Strike", the frame runs two passes.
    {LightningTwoWayStrike, LightningStrike, AimRule::ControlFromPoint, ArrivalRule::NearTarget,
     FirstHeading::Aim, false, ForkTarget::Parent, 2, StrLabelDirection, 0},
}};

constexpr int16_t kLightningTypeItems = static_cast<int16_t>(kLightningTypes.size());

constexpr bool RowsFollowItemNumbers() {
    for (size_t i = 0; i < kLightningTypes.size(); ++i)
        if (kLightningTypes[i].value != static_cast<int32_t>(i + 1)) return false;
    return true;
}
static_assert(RowsFollowItemNumbers(), "row i describes item number i + 1");

// The row of a popup item number; the separator's for any number that names no type.
constexpr const LightningTypeRow& LightningTypeOf(int32_t value) {
    if (value < 1 || value > kLightningTypeItems) return kLightningTypes[LightningSeparator - 1];
    return kLightningTypes[static_cast<size_t>(value - 1)];
}

// The row that bolts of a BoltSettings::lightningType follow. A type stored as
// another one (two-way strike) is never a settings value itself: as one it
// names no type.
constexpr const LightningTypeRow& BoltTypeOf(int32_t settingsValue) {
    const LightningTypeRow& row = LightningTypeOf(settingsValue);
    return row.settingsValue == settingsValue ? row : kLightningTypes[LightningSeparator - 1];
}

}  // namespace skyfork
