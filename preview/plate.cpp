#include "plate.h"

namespace skyfork::preview {

std::shared_ptr<const standalone::Image> Plate::Frame(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cached_ && (cachedFrame_ == frame || !source_.perFrame())) return cached_;
    if (source_.kind == standalone::InputSource::Kind::Video && frame != nextVideoFrame_) {
        // A video decodes forwards, each frame once: a jump starts it again there.
        source_.Prepare(standalone::FrameRange{frame, frames_.last});
    }
    cached_ = std::make_shared<const standalone::Image>(source_.Frame(frame));
    cachedFrame_ = frame;
    nextVideoFrame_ = frame + 1;
    return cached_;
}

}  // namespace skyfork::preview
