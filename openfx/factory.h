// The one plug-in of the bundle, as OpenFX's C++ support library declares it.
#pragma once

#include "ofxsImageEffect.h"

namespace skyfork::openfx {

// The identifier hosts list the plug-in by (MLT: "openfx.org.skyfork.Skyfork").
constexpr const char* kPluginId = "org.skyfork.Skyfork";

mDeclarePluginFactory(SkyforkFactory, {}, {});

}  // namespace skyfork::openfx
