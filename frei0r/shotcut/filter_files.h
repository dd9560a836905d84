// The generated half of Shotcut's filter: meta.qml (what Shotcut lists and
// which parameters its keyframes panel offers) and params.js (the panel's
// rows, read by the hand-written ui.qml and vui.qml beside them).
#pragma once

#include <string>
#include <vector>

#include "../editors/editor_params.h"

namespace skyfork::frei0r {

std::string ShotcutMetaQml(const std::vector<EditorParam>& params, const std::string& version);
std::string ShotcutParamsJs(const std::vector<EditorParam>& params);

}  // namespace skyfork::frei0r
