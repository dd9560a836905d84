// The effect that every adapter instance in the process shares: located and
// loaded on first use, kept until the adapter is unloaded. Library() is safe
// to call from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "params.h"
#include "skyfork/standalone/effect.h"

namespace skyfork::frei0r {

struct EffectLibrary {
    std::shared_ptr<const standalone::Effect> effect;  // null when no usable library was found
    std::vector<FreiParam> params;                     // always holds preset and crawl
    std::string error;                                 // why effect is null: one line, for stderr
};

const EffectLibrary& Library();

// Loads the effect as Effect::Locate finds it from folder (the adapter's
// own). Never throws; a failure is described in error.
EffectLibrary LoadEffectLibrary(const std::string& folder);

}  // namespace skyfork::frei0r
