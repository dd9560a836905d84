// Presets: a JSON object of parameter display names to values, read and
// written by every front-end. Numbers, booleans, [x, y] pairs and strings (in
// the forms ValueSet::Parse takes) are accepted; each entry becomes an
// Assignment for ValueSet::Apply. Points are pixels ([960, 40]) or
// percentages of the frame (["45%", "5%"]); a written preset says which in
// its "Point Units" entry ("pixels" or "percent"), which also gives the unit
// of points written as bare numbers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

constexpr const char* kPointUnitsKey = "Point Units";
// The largest preset text taken: a preset names each parameter once.
constexpr size_t kMaxPresetBytes = static_cast<size_t>(1) << 20;

// Parses a preset. Throws ValueError naming nameForErrors (the file) for
// malformed JSON, a top level that is not an object, or a value of a form
// no parameter takes (null, nested object, array not of two values).
std::vector<Assignment> ParsePreset(const std::string& json, const std::string& nameForErrors);
// The text a preset gives for one JSON value: "on"/"off", numbers exactly,
// "x,y" for a pair. Throws ValueError naming key and file for other forms.
std::string PresetValueText(const std::string& key, const nlohmann::ordered_json& value,
                            const std::string& nameForErrors);

// Every value of the set by display name, in declaration order, points in
// `units` (converted for a width x height frame where they are held in the
// other unit). Read back, it gives the same values exactly.
std::string PresetJson(const ValueSet& values, PointUnit units, int32_t width, int32_t height);

}  // namespace skyfork::standalone
