/*
 * Reads test data from JSON and applies presets to a set of parameter values. A preset object is
 * turned back into text so that it goes through the standalone host's own preset parser, and the
 * resulting assignments are then matched to parameters by display name.
 */
#include "support/preset_values.h"

#include <stdexcept>

#include "skyfork/standalone/file_read.h"
#include "skyfork/standalone/preset.h"

namespace skyfork::test {

namespace {

// The largest data file a test reads.
constexpr size_t kMaxTestJsonBytes = 1 << 20;

}  // namespace

nlohmann::json ReadTestJson(const std::string& path) {
    const std::string full = std::string(SKYFORK_TEST_DATA_DIR) + "/" + path;
    const standalone::FileRead file = standalone::ReadRegularFile(full, kMaxTestJsonBytes);
    if (!file.ok) throw std::runtime_error("cannot read " + full + ": " + file.reason);
    try {
        return nlohmann::json::parse(file.bytes);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(full + " is not JSON: " + e.what());
    }
}

std::vector<standalone::Assignment> PresetValues(const nlohmann::json& preset, const std::string& origin) {
    return standalone::ParsePreset(preset.dump(), origin).values;
}

void ApplyValues(const std::vector<HxParamDef>& declarations, const std::vector<standalone::Assignment>& list,
                 standalone::UserValues& values) {
    for (const standalone::Assignment& a : list) {
        size_t index = 0;
        // Index 0 means not found, so the search starts at 1 and stops at the first match. An
        // unknown name throws, but assignments earlier in the list are already written to values
        // by then.
        for (size_t i = 1; i < declarations.size() && index == 0; ++i)
            if (standalone::HoldsValue(declarations[i]) && standalone::DisplayName(declarations[i]) == a.name)
                index = i;
        if (index == 0)
            throw standalone::ValueError(a.origin + ": no parameter is called \"" + a.name + "\"");
        values[index] = standalone::ParseValue(declarations[index], a.value);
    }
}

}  // namespace skyfork::test
