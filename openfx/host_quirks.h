// What particular hosts do differently from what OpenFX asks, and what the
// plug-in does about it. One table, looked up by the host's name.
#pragma once

#include <string>

namespace skyfork::openfx {

struct HostQuirks {
    // The host hands a point's normalised default to the plug-in as it was
    // declared instead of converting it to canonical coordinates: a value
    // equal to the declared pair is read as the declared default.
    bool rawNormalisedDefaults = false;
    // The host loads and describes the plug-in again for every instance and
    // makes an instance per frame for plug-ins that are safe to run side by
    // side (OpenFX's support library keeps every description it is given):
    // such a host is told to run one instance, frames in turn.
    bool describesPerInstance = false;
    // The host keeps a choice parameter's value as its label, in this
    // property of the parameter, and answers a label that is none of the
    // options with the default choice: read there, an unknown label (a typo
    // in a project) is told apart from a choice of the default.
    const char* choiceLabelProperty = nullptr;
};

// MLT 7.40's openfx module has all three.
HostQuirks QuirksOf(const std::string& hostName);

}  // namespace skyfork::openfx
