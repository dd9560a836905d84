// Test hooks of the standalone host: faults its services can be told to
// produce, counts of the calls the effect made, and a way to open an
// Instance with faults and reach its session. Only tests include this.
#pragma once

#include <memory>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/effect_facts.h"
#include "skyfork/standalone/faults.h"
#include "skyfork/standalone/host.h"

namespace skyfork::standalone {

struct TestAccess {
    static std::unique_ptr<Instance> OpenWithFaults(const Effect& effect, const Faults& faults) {
        return effect.OpenSession(&faults);
    }
    static Session& SessionOf(Instance& instance) { return *instance.session_; }
    // The words a render of a full-resolution width x height frame at
    // downsample n would send; ValueError as a render would throw it.
    static std::vector<HxParamDef> HostWords(const ValueSet& values, int32_t width, int32_t height, int n) {
        return EffectOf(values)->HostWords(values, width, height, n);
    }
};

}  // namespace skyfork::standalone
