// The layer of each rendered frame: the input's frame, with the alpha of the
// --matte frame when one is given; and the plate kept for laying the render
// back over it.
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
    bool overPlate = false;  // "Composite on Original": the render goes back over the whole plate
};

// Opens the matte and checks it against the input and the frames: the same
// size, every frame there. channelText: "auto", "alpha" or "luma". Throws ValueError.
MattePlan PlanMatte(const std::string& path, const std::string& channelText, const InputSource& input,
                    FrameRange frames, bool compositeOnOriginal);

// The layer of a frame into layer; with a matte, the unmatted plate into
// plate. Throws ValueError for an unreadable or missing frame.
void LoadLayer(const InputSource& input, const MattePlan& matte, int frame, Image& layer, Image& plate);

}  // namespace skyfork::standalone
