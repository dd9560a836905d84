// Track files: a point track (point_track.h) read from a file a user names,
// and the tracker's track written to one.
#pragma once

#include <string>

#include "skyfork/standalone/point_track.h"

namespace skyfork::standalone {

// Reads a track in any form ParsePointTrack takes. option names what gave
// the file in messages ("--track \"Origin=t.json\""). Throws ValueError for
// an unreadable file and for everything ParsePointTrack refuses.
PointTrack ReadPointTrack(const std::string& path, const std::string& option);

// Writes PointTrackJson to path through a temporary file renamed into
// place; without overwrite, never over a file. Throws HostError.
void WritePointTrack(const std::string& path, const PointTrack& track, bool overwrite);

}  // namespace skyfork::standalone
