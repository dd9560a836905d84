/*
 * Reads and writes point tracks as whole files, a read being bounded by kMaxTrackBytes and its
 * errors opening with the option that named the track, while a write leaves replacing a file to
 * the caller's overwrite.
 */
#include "skyfork/standalone/track_file.h"

#include "skyfork/standalone/file_read.h"
#include "skyfork/standalone/output.h"

namespace skyfork::standalone {

PointTrack ReadPointTrack(const std::string& path, const std::string& option) {
    FileRead file = ReadRegularFile(path, kMaxTrackBytes);
    if (!file.ok) throw ValueError(option + ": cannot read the track \"" + path + "\": " + file.reason);
    return ParsePointTrack(file.bytes, option + ": track \"" + path + "\"");
}

void WritePointTrack(const std::string& path, const PointTrack& track, bool overwrite) {
    const std::string text = PointTrackJson(track);
    WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), overwrite);
}

}  // namespace skyfork::standalone
