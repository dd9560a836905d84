/*
 * Decodes pictures on request and keeps the last few, for the input layer and, when enabled, for
 * the matte. Frame looks among the kept pictures and, on a miss, makes the picture under
 * decodeLock_ and keeps it. Pictures are handed out as shared pointers, so one that a caller still
 * uses survives being dropped here.
 */
#include "plate.h"

#include <algorithm>
#include <string>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/matte.h"

namespace skyfork::preview {

std::shared_ptr<const standalone::Image> KeptFrames::Find(int frame) {
    std::lock_guard<std::mutex> lock(keptLock_);
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.frame == frame; });
    if (it == kept_.end()) return nullptr;
    // The latest asked for goes last: the first is the one to drop.
    std::rotate(it, it + 1, kept_.end());
    // The picture found is now at the back: with 3, 5, 8 kept, asking for 3 leaves 5, 8, 3.
    return kept_.back().image;
}

void KeptFrames::Keep(int frame, std::shared_ptr<const standalone::Image> image) {
    std::lock_guard<std::mutex> lock(keptLock_);
    kept_.push_back(Kept{frame, std::move(image)});
    const auto bytes = [&] {
        size_t total = 0;
        for (const Kept& k : kept_)
            total += k.image->argb.size();
        return total;
    };
    // Drops from the front until both limits hold, so a ninth picture pushes out the first. The
    // newest stays even if it alone exceeds the byte limit.
    while (kept_.size() > 1 && (kept_.size() > kMaxKeptPlates || bytes() > kMaxKeptBytes))
        kept_.erase(kept_.begin());
}

std::shared_ptr<const standalone::Image> KeptFrames::Frame(int frame) {
    // Checked before the lookup, because a still is kept under key 0 and would otherwise answer
    // for frames beyond the timeline.
    if (frame < frames_.first || frame > frames_.last)
        throw standalone::ValueError("frame " + std::to_string(frame) + " lies outside the timeline " +
                                     std::to_string(frames_.first) + "-" + std::to_string(frames_.last));
    // A still or a transparent frame is the same at every frame.
    const int key = source_.perFrame() ? frame : 0;
    if (auto found = Find(key)) return found;
    std::lock_guard<std::mutex> decoding(decodeLock_);
    if (auto found = Find(key)) return found;  // decoded meanwhile for another page
    // If make_ throws, nothing is kept and the lock is released, so the next request for this
    // frame tries again.
    auto image = std::make_shared<const standalone::Image>(make_(source_, frame));
    Keep(key, image);
    return image;
}

Plate::Plate(standalone::InputSource source, standalone::FrameRange frames, bool shown,
             standalone::MattePlan matte)
    : shown_(shown), input_(std::move(source), frames, [](const standalone::InputSource& input, int frame) {
          // A transparent input holds its size alone: the page shows its pixels.
          return !input.perFrame() && input.still.argb.empty()
                     ? standalone::Image::Transparent(input.size.width, input.size.height)
                     : input.FrameAt(frame);
      }) {
    if (!matte.enabled) return;
    // Copied out so that the stored function holds its own value: it runs long after matte is
    // gone.
    const standalone::MatteChannel channel = matte.channel;
    matte_.emplace(std::move(matte.source), frames,
                   [channel](const standalone::InputSource& alpha, int frame) {
                       return standalone::MatteObstacle(alpha.FrameAt(frame), channel);
                   });
}

}  // namespace skyfork::preview
