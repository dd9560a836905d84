// The --key texts as tracks, with a warning for each key that does not do
// what its writer probably meant: a second key on the frame of another
// (the later replaces the earlier), and a key outside the rendered frames
// (it still shapes the values in between, but is never shown itself).
#pragma once

#include <string>
#include <vector>

#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/keyframes.h"
#include "skyfork/standalone/values.h"

namespace skyfork::standalone {

// Adds every text's key to tracks (see AddKeyText, which throws
// ValueError) and returns the warnings, one line each.
std::vector<std::string> AddKeys(const ValueSet& values, std::vector<Track>& tracks,
                                 const std::vector<std::string>& texts, FrameRange frames);

}  // namespace skyfork::standalone
