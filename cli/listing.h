// What "skyfork params" and "skyfork about" print, from the effect's
// declarations and about text.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/values.h"

namespace skyfork::cli {

// One object per declared parameter (index 0 left out), keys index, name,
// kind, validMin, validMax, sliderMin, sliderMax, default, flags, items
// (popups), label (checkboxes); a key is absent where the kind has no such
// field. Numbers in real units; a point default as its percentages [x, y], a
// colour as [alpha, red, green, blue].
nlohmann::ordered_json ParamsJson(const std::vector<standalone::ParamInfo>& params);

// The same as an aligned, readable table.
std::string ParamsTable(const std::vector<standalone::ParamInfo>& params);

// The about text as a host shows it: each "#{cr}" line-break marker a
// newline, the notice's "#{year}" placeholder the given year; anything else
// stays as it is.
std::string ExpandMarkers(const std::string& text, int year);

}  // namespace skyfork::cli
