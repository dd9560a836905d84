// The layer under the effect: the --input of the command line (a still, a
// numbered sequence, a video) or a transparent frame of --size. The frame
// last asked for is kept, as the page asks for the same one many times.
// Thread-safe.
#pragma once

#include <memory>
#include <mutex>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/input_source.h"

namespace skyfork::preview {

class Plate {
public:
    // source has been prepared for frames.
    Plate(standalone::InputSource source, standalone::FrameRange frames, bool shown)
        : source_(std::move(source)), frames_(frames), shown_(shown) {}

    int32_t width() const { return source_.size.width; }
    int32_t height() const { return source_.size.height; }
    // False for the transparent frame of --size: the page shows a checkerboard.
    bool shown() const { return shown_; }
    // The input is a video with sound, which Render can carry.
    bool hasSound() const { return !source_.audioCodec.empty(); }

    // The full-resolution layer of a frame. Throws standalone::ValueError for a
    // frame that is missing or of another size.
    std::shared_ptr<const standalone::Image> Frame(int frame);

private:
    standalone::InputSource source_;
    standalone::FrameRange frames_;
    bool shown_;
    std::mutex mutex_;
    int cachedFrame_ = -1;
    int nextVideoFrame_ = -1;  // the frame the video decoder would give next
    std::shared_ptr<const standalone::Image> cached_;
};

}  // namespace skyfork::preview
