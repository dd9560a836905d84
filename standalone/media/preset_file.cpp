#include "skyfork/standalone/preset_file.h"

#include <cstdio>
#include <fstream>

#include <unistd.h>

#include "skyfork/standalone/file_read.h"

namespace skyfork::standalone {

std::vector<Assignment> ReadPreset(const std::string& path) {
    FileRead file = ReadRegularFile(path, kMaxPresetBytes);
    if (!file.ok) throw ValueError(path + ": cannot read the preset file: " + file.reason);
    return ParsePreset(file.bytes, path);
}

void WritePreset(const std::string& path, const ValueSet& values, PointUnit units, int32_t width,
                 int32_t height) {
    const std::string text = PresetJson(values, units, width, height);
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            throw ValueError(path +
                             ": cannot write the preset file; check the folder exists and is writable");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw ValueError(path + ": cannot write the preset file; check the folder exists and is writable");
    }
}

}  // namespace skyfork::standalone
