// A hand-built copy of the effect's parameter declarations, so that value
// parsing is tested against known ranges without loading the plug-in.
#pragma once

#include <vector>

#include "skyfork/host_api.h"

namespace skyfork::testing {

// Index 0 the input layer, then the 30 declarations with their ranges,
// defaults and texts.
const std::vector<HxParamDef>& TestDeclarations();

}  // namespace skyfork::testing
