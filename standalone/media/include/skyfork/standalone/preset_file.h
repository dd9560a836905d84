// Preset files: the text of preset.h read from and written to a file a user
// names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "skyfork/standalone/preset.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// Reads a preset file as ParsePreset reads its text. Throws ValueError naming
// the file for an unreadable file and for everything ParsePreset refuses.
Preset ReadPreset(const std::string& path);
// Writes PresetJson to path as safe_file.h writes, replacing a file there,
// so a failure leaves no partial file. Throws ValueError naming the file.
void WritePreset(const std::string& path, const ValueSet& values, PointUnit units, int32_t width,
                 int32_t height, const std::vector<Track>& tracks = {},
                 std::optional<double> crawl = std::nullopt, const std::vector<int32_t>& leftOut = {});

}  // namespace skyfork::standalone
