/*
 * Turns preset files into Preset values and back: ReadPreset takes the whole file, bounded by
 * kMaxPresetBytes, before parsing it, and WritePreset builds the whole JSON text before it touches
 * the disk.
 */
#include "skyfork/standalone/preset_file.h"

#include "skyfork/standalone/file_read.h"
#include "skyfork/standalone/safe_file.h"

namespace skyfork::standalone {

Preset ReadPreset(const std::string& path) {
    FileRead file = ReadRegularFile(path, kMaxPresetBytes);
    if (!file.ok) throw ValueError(path + ": cannot read the preset file: " + file.reason);
    return ParsePreset(file.bytes, path);
}

void WritePreset(const std::string& path, const ValueSet& values, PointUnit units, int32_t width,
                 int32_t height, const std::vector<Track>& tracks, std::optional<double> crawl,
                 const std::vector<int32_t>& leftOut) {
    const std::string text = PresetJson(values, units, width, height, tracks, crawl, leftOut);
    bool written = false;
    try {
        // The last argument lets an existing preset be replaced. A returned errno and a HostError
        // both end in the ValueError below, so the errno itself isn't passed on.
        written = WriteFileSafely(path, std::vector<uint8_t>(text.begin(), text.end()), true) == 0;
    } catch (const HostError&) {
        // No temporary file could be made there: the same advice.
    }
    if (!written)
        throw ValueError(path + ": cannot write the preset file; check the folder exists and is writable");
}

}  // namespace skyfork::standalone
