#include "plate.h"

namespace skyfork::preview {

std::shared_ptr<const standalone::Image> Plate::Frame(int frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cached_ && (cachedFrame_ == frame || !isSequence())) return cached_;
    if (!isSequence()) {
        cached_ = std::make_shared<const standalone::Image>(source_.still);
    } else {
        cached_ = std::make_shared<const standalone::Image>(source_.Frame(frame));
    }
    cachedFrame_ = frame;
    return cached_;
}

}  // namespace skyfork::preview
