// Kdenlive's description of the adapter (frei0r_skyfork.xml): one panel row
// per parameter under its display name, sliders and point coordinates
// keyframable and shown in the user's units.
#pragma once

#include <string>
#include <vector>

#include "../editors/editor_params.h"

namespace skyfork::frei0r {

// version: the adapter's "major.minor"; Kdenlive drops a description whose
// version is above the plug-in's.
std::string KdenliveEffectXml(const std::vector<EditorParam>& params, const std::string& version);

}  // namespace skyfork::frei0r
