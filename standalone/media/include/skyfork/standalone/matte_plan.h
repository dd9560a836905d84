// --matte: the obstacle the effect steers by in place of the layer's alpha.
#pragma once

#include <string>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/matte.h"

namespace skyfork::standalone {

struct MattePlan {
    bool enabled = false;
    InputSource source;
    MatteChannel channel = MatteChannel::Alpha;  // never Auto once planned
};

// Opens the matte and checks it against the input and the frames: the same
// size, every frame there. channelText: "auto", "alpha" or "luma". Throws ValueError.
MattePlan PlanMatte(const std::string& path, const std::string& channelText, const InputSource& input,
                    FrameRange frames);

// The obstacle (MatteObstacle) of a frame of the matte, for a layer of that
// size; the layer itself is the job's to read, at whatever depth it keeps.
// Throws ValueError for an unreadable or missing frame, HostError for a
// matte frame of another size.
Image LoadObstacle(const MattePlan& matte, Size layer, int frame);

}  // namespace skyfork::standalone
