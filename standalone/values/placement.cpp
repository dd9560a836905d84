/*
 * Builds a ValueSet for an effect and, for placement over a clip, sets kCompositeOnOriginal to 1;
 * an effect without that parameter, where IndexOf is negative, is left alone.
 */
#include "skyfork/standalone/placement.h"

#include "skyfork/standalone/effect_model.h"
#include "skyfork/standalone/param_ids.h"

namespace skyfork::standalone {

ValueSet StartingValues(std::shared_ptr<const EffectModel> effect, Placement placement) {
    ValueSet values(std::move(effect));
    const int32_t composite = values.effect().IndexOf(params::kCompositeOnOriginal);
    if (placement == Placement::OverClip && composite >= 0) {
        Value on;
        on.number = 1;
        values.Set(composite, on);
    }
    return values;
}

}  // namespace skyfork::standalone
