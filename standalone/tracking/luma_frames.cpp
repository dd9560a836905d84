#include "luma_frames.h"

#include <algorithm>

namespace skyfork::standalone {

LumaFrames::LumaFrames(const InputSource& input, int first) : input_(input), next_(first) {
    if (input.kind != InputSource::Kind::Video) return;
    // ffmpeg seeks to the frame (decoding from the keyframe before it), so
    // reading from a late frame costs no more than a short run.
    video_ = std::make_unique<VideoReader>(input.videoSpec(), input.videoInfo(), VideoReader::Luma{},
                                           std::max(0, first - input.available.first));
}

bool LumaFrames::Next(LumaFrame& frame) {
    if (next_ > input_.available.last) return false;
    frame.width = input_.size.width;
    frame.height = input_.size.height;
    frame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    if (video_) {
        if (input_.available.first + video_->position() != next_ || !video_->Read(frame.pixels.data()))
            return false;
    } else {
        // Full-range Rec. 601 luma, as ffmpeg's gray frames of an RGB picture.
        const Image image = input_.Frame(next_);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            const uint8_t* p = &image.argb[i * 4];
            frame.pixels[i] = static_cast<uint8_t>((77 * p[1] + 150 * p[2] + 29 * p[3] + 128) >> 8);
        }
    }
    ++next_;
    return true;
}

}  // namespace skyfork::standalone
