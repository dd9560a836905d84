/*
 * Builds the values an effect starts with, turning its composite checkbox on when it is placed
 * over a clip.
 */
#include "skyfork/standalone/placement.h"

#include "skyfork/standalone/effect.h"

namespace skyfork::standalone {

bool HasCompositeCheckbox(const Effect& effect) {
    const std::vector<ParamInfo>& params = effect.params();
    return static_cast<size_t>(kCompositeOnOriginal) < params.size() &&
           params[static_cast<size_t>(kCompositeOnOriginal)].kind == ParamKind::Checkbox;
}

ValueSet StartingValues(std::shared_ptr<const Effect> effect, Placement placement) {
    ValueSet values(std::move(effect));
    // The pointer was moved into the set, so the effect is read back from there, not from the
    // argument.
    if (placement == Placement::OverClip && HasCompositeCheckbox(values.effect())) {
        Value on;
        on.number = 1;
        values.Set(kCompositeOnOriginal, on);
    }
    return values;
}

}  // namespace skyfork::standalone
