// Test cases kept as data beside the tests (tests/golden/cases.json,
// tests/plugin/extremes.json), with their values written as presets, so that
// every build of the effect, the WebAssembly one included, reads the very
// same cases.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "skyfork/host_api.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/values.h"

namespace skyfork::test {

// The JSON file at path under tests/; throws std::runtime_error naming it
// when it cannot be read or parsed.
nlohmann::json ReadTestJson(const std::string& path);

// A preset object's values, as --preset gives them; origin names it in
// messages. Throws standalone::ValueError.
std::vector<standalone::Assignment> PresetValues(const nlohmann::json& preset, const std::string& origin);

// The assignments set in values, each parameter found by its display name
// and its text read as --set reads it. Throws standalone::ValueError.
void ApplyValues(const std::vector<HxParamDef>& declarations, const std::vector<standalone::Assignment>& list,
                 standalone::UserValues& values);

}  // namespace skyfork::test
