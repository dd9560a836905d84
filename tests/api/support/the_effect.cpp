/*
 * Loads the plug-in on the first call and shares that one Effect afterwards.
 */
#include "the_effect.h"

namespace skyfork::standalone {

std::shared_ptr<const Effect> TheEffect() {
    static std::shared_ptr<const Effect> effect = Effect::Load(SKYFORK_PLUGIN_PATH);
    return effect;
}

}  // namespace skyfork::standalone
