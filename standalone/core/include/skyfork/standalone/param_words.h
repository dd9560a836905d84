// The words a host hands the effect for its parameters: what the value model
// produces and the plug-in's sessions send.
#pragma once

#include <vector>

#include "skyfork/host_api.h"

namespace skyfork::standalone {

// The values of all parameters as the host hands them to the effect: entry i
// is the definition of parameter i, entry 0 the input layer. Point values are
// words on the render's pixel grid (full-resolution pixels times the
// downsample factor, 16.16); every other value is the raw word of its kind.
using ParamValues = std::vector<HxParamDef>;

}  // namespace skyfork::standalone
