// The frames of a clip one after the other as luma, what the tracker
// follows: a video or an image sequence through ffmpeg's gray frames, a PNG
// sequence read here.
#pragma once

#include <memory>

#include "skyfork/standalone/input_source.h"
#include "skyfork/standalone/patch_tracker.h"
#include "skyfork/standalone/video_source.h"

namespace skyfork::standalone {

class LumaFrames {
public:
    // From frame first of a Video or PngSequence source on; a video is
    // sought there, not decoded up to it.
    LumaFrames(const InputSource& input, int first);
    // The next frame; false after the last the source holds. Throws
    // ValueError for an unreadable frame, HostError when ffmpeg fails.
    bool Next(LumaFrame& frame);
    int position() const { return next_; }

private:
    const InputSource& input_;
    int next_;
    std::unique_ptr<VideoReader> video_;
};

}  // namespace skyfork::standalone
