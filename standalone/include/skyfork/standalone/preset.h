// Presets: a JSON object of parameter display names to values. Numbers,
// booleans, [x, y] pairs and strings (in the forms ParseValue takes) are
// accepted; each entry becomes an Assignment for ApplyAssignments.
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/param_values.h"

namespace skyfork::standalone {

// Reads a preset file. Throws ValueError naming the file for an unreadable
// file, malformed JSON, a top level that is not an object, or a value of a
// form no parameter takes (null, nested object, array not of two numbers).
std::vector<Assignment> ReadPreset(const std::string& path);
// The same for text already in memory; nameForErrors stands for the file.
std::vector<Assignment> ParsePreset(const std::string& json, const std::string& nameForErrors);

}  // namespace skyfork::standalone
