// The effect as the bundle loads it: once per process, on first need, from
// $SKYFORK_PLUGIN, beside this binary inside the bundle, or where install
// puts libskyfork.so. Safe from any thread.
#pragma once

#include <memory>
#include <string>

#include "skyfork/standalone/effect.h"

namespace skyfork::openfx {

// The loaded effect, or null when it cannot be loaded; the reason was then
// printed once to standard error.
std::shared_ptr<const standalone::Effect> SharedEffect();

}  // namespace skyfork::openfx
